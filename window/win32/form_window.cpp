/*
 * Builds and runs the main window through the Win32 API. create registers the classes, creates the
 * form, and then, in order, builds fonts, creates every control from the layout table, sizes and
 * stacks the controls at the window's DPI and centres the frame. windowProc finds this object
 * through GWLP_USERDATA and passes messages to handle, which sends button and label clicks through
 * runCommand to the actions. Controls are found by identifier, 100 plus their table row, which
 * controlOf and childOf convert. Fonts belong to this object and are rebuilt whenever the DPI
 * changes.
 */
#include "form_window.h"

#include <algorithm>

#include "child_classes.h"
#include "click_label.h"
#include "control_ids.h"
#include "fonts_data.h"
#include "gdi_font.h"
#include "triggers.h"
#include "twips.h"
#include "window_dpi.h"

namespace talvex {
namespace {

constexpr const wchar_t *kFormClass = L"TalvexForm";
constexpr int kIconResource = 1;

// Each char becomes one wchar_t of the same value, so the result matches the text only for ASCII
// input.
std::wstring wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// The control of a child's identifier, or nullptr for anything else.
const Control *controlOf(int id) {
    // A negative difference wraps round to a huge size_t, so a single comparison rejects
    // identifiers below 100 as well as those past the table: id 99 gives SIZE_MAX, id 100 gives
    // row 0.
    const std::size_t row = std::size_t(id - kFirstControlId);
    return row < controls().size() ? &controls()[row] : nullptr;
}

HWND childOf(HWND window, const Control &control) {
    return GetDlgItem(window, controlId(control));
}

}  // namespace

FormWindow::FormWindow(HINSTANCE instance) : instance_(instance), actions_(*this) {}

FormWindow::~FormWindow() {
    deleteFonts();
}

// Returns false if a class registration or the window creation fails. The order matters: dpi_ must
// be read before fonts and boxes are computed, and every control must exist before placeControls
// and stackControls look it up by identifier.
bool FormWindow::create(int show) {
    if (!registerChildClasses(instance_)) return false;
    WNDCLASSEXW formClass = windowClass(instance_, kFormClass, windowProc, COLOR_BTNFACE);
    formClass.hIcon =
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    formClass.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
    if (!RegisterClassExW(&formClass)) return false;

    // The this pointer travels in the creation parameters so that windowProc can attach it at
    // WM_NCCREATE. WS_CLIPCHILDREN keeps the form's own background painting off its children.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, wide(kFormCaption).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
    if (!window_) return false;
    library_.setOwner(window_);
    // The title bar's icons, as the window reports them to others.
    SendMessageW(window_, WM_SETICON, ICON_BIG, LPARAM(formClass.hIcon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, LPARAM(formClass.hIconSm));
    // The DPI is read only after creation, because it is that of the monitor the window landed on.
    dpi_ = windowDpi(window_);
    createFonts();
    createControls();
    placeControls();
    stackControls();
    placeOnScreen();
    ShowWindow(window_, show);
    UpdateWindow(window_);
    // The first control in focus order, saved so that WM_SETFOCUS can hand focus back to it later.
    savedFocus_ = childOf(window_, firstFocus());
    SetFocus(savedFocus_);
    // Shown and focused as a dialog starts: with no focus rectangle until the keyboard is used.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
    return true;
}

// Makes one font for the dialog and one for each distinct point size. A control gets a new font
// only while fontFor still answers with the dialog font, so two controls of the same size share a
// single font.
void FormWindow::createFonts() {
    dialogFont_ = makeFont(kDialogFont, dpi_);
    for (const Control &control : controls()) {
        if (!control.fontPoints || fontFor(control) != dialogFont_) continue;
        captionFonts_.emplace_back(*control.fontPoints, makeFont(fontOf(control), dpi_));
    }
}

// Resets both members, so a second call, as from rescale and then the destructor, deletes nothing
// twice.
void FormWindow::deleteFonts() {
    if (dialogFont_) DeleteObject(dialogFont_);
    dialogFont_ = nullptr;
    for (auto &[points, font] : captionFonts_) DeleteObject(font);
    captionFonts_.clear();
}

HFONT FormWindow::fontFor(const Control &control) const {
    if (!control.fontPoints) return dialogFont_;
    for (const auto &[points, font] : captionFonts_)
        if (points == *control.fontPoints) return font;
    return dialogFont_;
}

// Twips to pixels at the current DPI: for example, 30 twips is 2 pixels at 96 DPI.
int FormWindow::pixels(int twips) const {
    return twipsToPixels(twips, dpi_);
}

// The kind picks the window class and style. A control becomes a Tab stop only when its trigger
// takes focus, and a label becomes clickable only when its trigger has an action. Every control is
// created at zero size; placeControls gives it its box.
HWND FormWindow::createControl(const Control &control) {
    const Trigger *trigger = triggerOf(control);
    const bool clickable = trigger && trigger->action;
    const wchar_t *className = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (trigger && trigger->takesFocus) style |= WS_TABSTOP;
    DWORD extended = 0;
    switch (control.kind) {
        // SS_NOTIFY makes the STATIC send STN_CLICKED, which has the same value as BN_CLICKED, so
        // handle treats a label's click like a button's.
        case Kind::Label:
            // Left-aligned, wrapped at spaces, cut off at the box; no
            // ampersand is taken for a mnemonic.
            style |= SS_LEFT | SS_NOPREFIX | (clickable ? SS_NOTIFY : 0);
            break;
        case Kind::CommandButton:
            className = L"BUTTON";
            style |= BS_PUSHBUTTON;
            break;
        case Kind::PictureBox:
            className = kPictureClass;
            extended = WS_EX_CLIENTEDGE;
            break;
        case Kind::Line:
            className = kLineClass;
            // Disabled so that it never takes focus; its class already passes clicks through to
            // whatever lies below it.
            style |= WS_DISABLED;
            break;
    }
    // The identifier travels in the menu parameter, which is how Win32 takes a child's ID, so that
    // GetDlgItem finds the control later.
    HWND child = CreateWindowExW(extended, className, wide(control.caption).c_str(), style, 0, 0, 0,
                                 0, window_, reinterpret_cast<HMENU>(INT_PTR(controlId(control))),
                                 instance_, nullptr);
    if (child && control.kind == Kind::Label && clickable) makeClickable(child);
    return child;
}

// tabOrder_ holds only the controls whose trigger takes focus, sorted by tab: controls with tab 3,
// 1 and 2 are visited in the order 1, 2, 3.
void FormWindow::createControls() {
    for (const Control &control : controls()) createControl(control);
    std::vector<const Control *> byTab;
    for (const Trigger &trigger : triggers())
        if (trigger.takesFocus) byTab.push_back(findControl(trigger.name));
    std::ranges::sort(byTab, {}, &Control::tab);
    for (const Control *control : byTab) tabOrder_.push_back(childOf(window_, *control));
}

// Every control in its box and font at the window's DPI.
void FormWindow::placeControls() {
    for (const Control &control : controls()) {
        HWND child = childOf(window_, control);
        PixelBox box{pixels(control.box.left), pixels(control.box.top), pixels(control.box.width),
                     pixels(control.box.height)};
        // A line's box is derived from its end points rather than from its twip box; the same DPI
        // serves both axes.
        if (control.kind == Kind::Line) box = lineBox(control.line, dpi_, dpi_);
        SetWindowPos(child, nullptr, box.left, box.top, box.width, box.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // TRUE asks the control to redraw in its new font, which matters when rescale runs on a
        // window already shown.
        SendMessageW(child, WM_SETFONT, WPARAM(fontFor(control)), TRUE);
    }
}

// From the front (1) to the back (52), each one below those before it.
void FormWindow::stackControls() {
    // Each control in turn goes to the bottom, so the one sent last ends lowest: with stack values
    // 1, 2 and 3, control 1 ends on top.
    std::vector<const Control *> byStack;
    for (const Control &control : controls()) byStack.push_back(&control);
    std::ranges::sort(byStack, {}, &Control::stack);
    for (const Control *control : byStack) {
        SetWindowPos(childOf(window_, *control), HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The client area as the layout gives it, the window centred in the work
// area of its monitor; on a work area smaller than the window its top-left
// corner stays inside, so the title bar and the first controls can be
// reached.
void FormWindow::placeOnScreen() {
    // frameAround gives the whole window rectangle for the client size in pixels.
    const RECT frame =
        frameAround(window_, pixels(kClientWidthTwips), pixels(kClientHeightTwips), dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work;
    // If the monitor query fails, the primary monitor's work area from SystemParametersInfoW is
    // used instead.
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor))
        work = monitor.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // With a work area 1000 pixels wide and a frame 1200 pixels wide, the centred left edge would
    // be work.left - 100, so max keeps it at work.left.
    const int left = std::max(work.left, work.left + (work.right - work.left - width) / 2);
    const int top = std::max(work.top, work.top + (work.bottom - work.top - height) / 2);
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window has moved to a monitor of another DPI: fonts and boxes at the
// new one, the frame where the system suggests.
void FormWindow::rescale(int dpi, const RECT &suggested) {
    // The new DPI must be stored before createFonts and placeControls, since both of them read
    // dpi_.
    dpi_ = dpi;
    deleteFonts();
    createFonts();
    placeControls();
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // RDW_ALLCHILDREN repaints the children too, since their fonts and sizes have changed.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Returns true when it has handled the key, and false for anything else. Only key-down messages
// for the form or one of its children count. Tab, Right and Down step forward through tabOrder_ in
// a cycle; Shift+Tab, Left and Up step back. With three stops and focus on the first, Left gives
// (0 + 3 - 1) % 3 = 2, the last stop; with focus outside the list, any of these keys goes to the
// first stop.
bool FormWindow::moveFocus(const MSG &message) {
    if (message.message != WM_KEYDOWN) return false;
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    bool back = false;
    switch (message.wParam) {
        case VK_TAB:
            // GetKeyState is negative while the key is held down.
            back = GetKeyState(VK_SHIFT) < 0;
            break;
        case VK_LEFT:
        case VK_UP:
            back = true;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            break;
        default:
            return false;
    }
    const auto at = std::ranges::find(tabOrder_, GetFocus());
    std::size_t next = 0;
    if (at != tabOrder_.end()) {
        const std::size_t here = std::size_t(at - tabOrder_.begin());
        next =
            back ? (here + tabOrder_.size() - 1) % tabOrder_.size() : (here + 1) % tabOrder_.size();
    }
    // The keyboard is in use: from now on the focus shows.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    SetFocus(tabOrder_[next]);
    return true;
}

// An identifier outside the table, or a control without a trigger or without an action, does
// nothing.
void FormWindow::runCommand(int id) {
    const Control *control = controlOf(id);
    const Trigger *trigger = control ? triggerOf(*control) : nullptr;
    if (trigger && trigger->action) run(actions_, *trigger->action);
}

// Enter: the dialog manager sends IDOK for a window without a default
// button; the focused button takes it, as it takes Space.
void FormWindow::pressFocusedButton() {
    // Only a focused command button responds; Enter on a label or the picture box is ignored.
    HWND focus = GetFocus();
    if (!focus || !IsChild(window_, focus)) return;
    const Control *control = controlOf(GetDlgCtrlID(focus));
    if (control && control->kind == Kind::CommandButton) runCommand(controlId(*control));
}

// Messages that arrive before WM_NCCREATE find no object pointer yet and go to DefWindowProcW.
LRESULT CALLBACK FormWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        auto *self = static_cast<FormWindow *>(create->lpCreateParams);
        // window_ is set here, before CreateWindowExW returns, because handle uses it for the
        // messages sent during creation.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
    }
    auto *self = reinterpret_cast<FormWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK && lParam == 0) {
                pressFocusedButton();
            } else if (HIWORD(wParam) == BN_CLICKED) {
                // A button's activation, or Label16's click (STN_CLICKED).
                runCommand(LOWORD(wParam));
            }
            return 0;
        // Every STATIC child is painted on the button face. A control marked red gets pure red
        // text and the others the button text colour; the brush returned is a system brush.
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            const Control *control = controlOf(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            const bool red = control && control->colour == TextColour::Red;
            SetTextColor(dc, red ? RGB(255, 0, 0) : GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED:
            // The high word of wParam is the new DPI, and lParam points to the window rectangle
            // the system suggests.
            rescale(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
            return 0;
        case WM_ACTIVATE:
            // Focus comes back to the control that had it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(window_, focus)) savedFocus_ = focus;
            }
            break;
        // Focus is handed on to the saved child, so the form itself does not keep it; while
        // savedFocus_ is still null, as during the ShowWindow in create, the form keeps it.
        case WM_SETFOCUS:
            if (savedFocus_) SetFocus(savedFocus_);
            return 0;
        case WM_DESTROY:
            // Closing the form ends the message loop.
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// An unknown label name is ignored. The UTF-16 text is passed on as it is, since wchar_t is 16-bit
// on Windows.
void FormWindow::setCaption(std::string_view label, const std::u16string &caption) {
    const Control *control = findControl(label);
    if (!control) return;
    SetWindowTextW(childOf(window_, *control), reinterpret_cast<const wchar_t *>(caption.c_str()));
}

// RDW_UPDATENOW paints at once rather than waiting for queued WM_PAINT messages.
void FormWindow::repaintWhole() {
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

FunctionAddress FormWindow::bindName(std::string_view name) {
    return library_.bind(name);
}

// The system's 8-bit code page, as Windows programs read such bytes.
std::u16string FormWindow::fromCodePage(std::string_view bytes) {
    // Two passes: the first asks for the length in wide characters, the second converts into a
    // buffer of that length; empty input or a failed count gives empty text.
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(), length);
    // wchar_t and char16_t are both 16-bit here, so each code unit copies over unchanged.
    return {text.begin(), text.end()};
}

}  // namespace talvex
