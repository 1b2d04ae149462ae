#include "child_classes.h"

#include "logo_picture.h"

namespace talvex {
namespace {

LRESULT CALLBACK lineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No events of its own: a click lands on whatever lies below the line.
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return DefWindowProcW(window, message, wParam, lParam);
}

void paintPicture(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT inside;
    GetClientRect(window, &inside);
    FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
    if (HBITMAP logo = logoBitmap()) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, logo);
        BITMAP size{};
        GetObjectW(logo, sizeof size, &size);
        // One image pixel to one screen pixel; the client area clips it.
        BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    // The focus shows once the keyboard has been used, as on a button.
    const bool hidden = SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS;
    if (GetFocus() == window && !hidden) DrawFocusRect(dc, &inside);
    EndPaint(window, &paint);
}

LRESULT CALLBACK pictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintPicture(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills the whole box
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_UPDATEUISTATE:
            InvalidateRect(window, nullptr, FALSE);
            break;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass(HINSTANCE instance, const wchar_t *name, WNDPROC proc, int colour) {
    const WNDCLASSEXW plain = windowClass(instance, name, proc, colour);
    return RegisterClassExW(&plain) != 0;
}

}  // namespace

WNDCLASSEXW windowClass(HINSTANCE instance, const wchar_t *name, WNDPROC proc, int colour) {
    WNDCLASSEXW result{};
    result.cbSize = sizeof result;
    result.lpfnWndProc = proc;
    result.hInstance = instance;
    result.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    result.hbrBackground = GetSysColorBrush(colour);
    result.lpszClassName = name;
    return result;
}

bool registerChildClasses(HINSTANCE instance) {
    return registerClass(instance, kLineClass, lineProc, COLOR_WINDOWTEXT) &&
           registerClass(instance, kPictureClass, pictureProc, COLOR_BTNFACE);
}

}  // namespace talvex
