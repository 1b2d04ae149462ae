// Form1 as a Win32 window, built from the layout table: BUTTON and STATIC
// controls, the line and picture children, in their boxes, fonts, stacking
// and tab order, with the focus on Command1. The five actions run from the
// buttons' commands and Label16's click.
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
    // Tab and Shift+Tab in tab-index order; true if the message was one.
    bool moveFocus(const MSG &message);
    HWND handle() const { return window_; }

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createFonts();
    void createControls();
    HWND createControl(const Control &control);
    void stackControls();
    void centre();
    void runCommand(int id);
    HFONT fontFor(const Control &control) const;
    int pixelsX(int twips) const;
    int pixelsY(int twips) const;

    void setCaption(std::string_view label, const std::u16string &caption) override;
    void repaintWhole() override;
    FunctionAddress bindName(std::string_view name) override;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    int dpiX_ = 96, dpiY_ = 96;
    HFONT dialogFont_ = nullptr;
    std::vector<std::pair<double, HFONT>> captionFonts_;
    std::vector<HWND> tabOrder_;  // the controls that take focus, by tab index
    HWND savedFocus_ = nullptr;
    LibraryLoader library_;
    Actions actions_;
};

}  // namespace talvex
