// talvexview for Windows: shows Form1 and runs until it is closed, with
// status 0. The library is loaded by the first action that calls it; if it
// or one of its functions is missing, the program says so and ends with
// status 1. The program reads no command line, settings or files.
#include <windows.h>

#include "form_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    talvex::FormWindow form(instance);
    if (!form.create(show)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab and the arrows follow the tab indexes; the dialog manager
        // handles the rest of the keyboard (Space and Enter on a button).
        if (form.moveFocus(message)) continue;
        if (IsDialogMessageW(form.handle(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}
