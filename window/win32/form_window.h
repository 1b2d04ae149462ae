// Form1 as a Win32 window, built from the layout table: BUTTON and STATIC
// controls, the line and picture children, in their boxes, fonts, stacking
// and tab order. The trigger table gives the actions, which controls take a
// click or the focus, and the first focus.
//
// Everything is sized at the window's own DPI and sized again when the
// system moves the window to a monitor of another DPI (WM_DPICHANGED).
// The keyboard works as in a dialog: Tab, Shift+Tab and the arrow keys move
// the focus in tab order, Space and Enter press the focused button, and the
// focus rectangle shows only once the keyboard has been used.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "actions.h"
#include "layout.h"
#include "library_loader.h"

namespace talvex {

class FormWindow final : private ActionWindow {
  public:
    explicit FormWindow(HINSTANCE instance);
    ~FormWindow();
    FormWindow(const FormWindow &) = delete;
    FormWindow &operator=(const FormWindow &) = delete;

    // Creates and shows the window; false if the system refuses.
    bool create(int show);
    // Tab, Shift+Tab and the arrow keys; true if the message was one.
    bool moveFocus(const MSG &message);
    HWND handle() const { return window_; }

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createFonts();
    void deleteFonts();
    void createControls();
    HWND createControl(const Control &control);
    void placeControls();
    void stackControls();
    void placeOnScreen();
    void rescale(int dpi, const RECT &suggested);
    void runCommand(int id);
    void pressFocusedButton();
    HFONT fontFor(const Control &control) const;
    int pixels(int twips) const;

    void setCaption(std::string_view label, const std::u16string &caption) override;
    void repaintWhole() override;
    FunctionAddress bindName(std::string_view name) override;
    std::u16string fromCodePage(std::string_view bytes) override;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    int dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT dialogFont_ = nullptr;
    std::vector<std::pair<double, HFONT>> captionFonts_;
    std::vector<HWND> tabOrder_;  // the controls that take focus, by tab index
    HWND savedFocus_ = nullptr;
    LibraryLoader library_;
    Actions actions_;
};

}  // namespace talvex
