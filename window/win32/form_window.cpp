#include "form_window.h"

#include <algorithm>

#include "child_classes.h"
#include "control_ids.h"
#include "fonts_data.h"
#include "gdi_font.h"
#include "twips.h"

namespace talvex {
namespace {

constexpr const wchar_t *kFormClass = L"TalvexForm";
constexpr int kIconResource = 1;

std::wstring wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

}  // namespace

FormWindow::FormWindow(HINSTANCE instance) : instance_(instance), actions_(*this) {}

FormWindow::~FormWindow() {
    if (dialogFont_) DeleteObject(dialogFont_);
    for (auto &[points, font] : captionFonts_) DeleteObject(font);
}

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

    HDC screen = GetDC(nullptr);
    dpiX_ = GetDeviceCaps(screen, LOGPIXELSX);
    dpiY_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, wide(kFormCaption).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
    if (!window_) return false;
    library_.setOwner(window_);
    // The title bar's icons, as the window reports them to others.
    SendMessageW(window_, WM_SETICON, ICON_BIG, LPARAM(formClass.hIcon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, LPARAM(formClass.hIconSm));
    createFonts();
    createControls();
    stackControls();
    centre();
    ShowWindow(window_, show);
    UpdateWindow(window_);
    savedFocus_ = GetDlgItem(window_, controlId(*findControl("Command1")));
    SetFocus(savedFocus_);
    return true;
}

void FormWindow::createFonts() {
    dialogFont_ = makeFont(kDialogFont, dpiY_);
    for (const Control &control : controls()) {
        if (!control.fontPoints || fontFor(control) != dialogFont_) continue;
        captionFonts_.emplace_back(*control.fontPoints, makeFont(fontOf(control), dpiY_));
    }
}

HFONT FormWindow::fontFor(const Control &control) const {
    if (!control.fontPoints) return dialogFont_;
    for (const auto &[points, font] : captionFonts_)
        if (points == *control.fontPoints) return font;
    return dialogFont_;
}

int FormWindow::pixelsX(int twips) const {
    return twipsToPixels(twips, dpiX_);
}

int FormWindow::pixelsY(int twips) const {
    return twipsToPixels(twips, dpiY_);
}

HWND FormWindow::createControl(const Control &control) {
    const wchar_t *className = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD extended = 0;
    int x = pixelsX(control.box.left), y = pixelsY(control.box.top);
    int width = pixelsX(control.box.width), height = pixelsY(control.box.height);
    switch (control.kind) {
        case Kind::Label:
            // Left-aligned, wrapped at spaces, cut off at the box; no
            // ampersand is taken for a mnemonic. Only Label16 reports clicks.
            style |= SS_LEFT | SS_NOPREFIX | (control.name == "Label16" ? SS_NOTIFY : 0);
            break;
        case Kind::CommandButton:
            className = L"BUTTON";
            style |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case Kind::PictureBox:
            className = kPictureClass;
            style |= WS_TABSTOP;
            extended = WS_EX_CLIENTEDGE;
            break;
        case Kind::Line: {
            className = kLineClass;
            style |= WS_DISABLED;
            const Segment &line = control.line;
            x = pixelsX(std::min(line.x1, line.x2));
            y = pixelsY(std::min(line.y1, line.y2));
            width = pixelsX(std::max(line.x1, line.x2)) - x + 1;
            height = pixelsY(std::max(line.y1, line.y2)) - y + 1;
            break;
        }
    }
    HWND child = CreateWindowExW(
        extended, className, wide(control.caption).c_str(), style, x, y, width, height, window_,
        reinterpret_cast<HMENU>(INT_PTR(controlId(control))), instance_, nullptr);
    if (child) SendMessageW(child, WM_SETFONT, WPARAM(fontFor(control)), FALSE);
    return child;
}

void FormWindow::createControls() {
    for (const Control &control : controls()) createControl(control);
    std::vector<const Control *> byTab;
    for (const Control &control : controls())
        if (control.kind == Kind::CommandButton || control.kind == Kind::PictureBox)
            byTab.push_back(&control);
    std::ranges::sort(byTab, {}, &Control::tab);
    for (const Control *control : byTab)
        tabOrder_.push_back(GetDlgItem(window_, controlId(*control)));
}

// From the front (1) to the back (52), each one below those before it.
void FormWindow::stackControls() {
    std::vector<const Control *> byStack;
    for (const Control &control : controls()) byStack.push_back(&control);
    std::ranges::sort(byStack, {}, &Control::stack);
    for (const Control *control : byStack) {
        SetWindowPos(GetDlgItem(window_, controlId(*control)), HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The client area as the layout gives it, the window centred in the work area.
void FormWindow::centre() {
    RECT frame{0, 0, pixelsX(kClientWidthTwips), pixelsY(kClientHeightTwips)};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool FormWindow::moveFocus(const MSG &message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    const bool back = GetKeyState(VK_SHIFT) < 0;
    const auto at = std::ranges::find(tabOrder_, GetFocus());
    std::size_t next = 0;
    if (at != tabOrder_.end()) {
        const std::size_t here = std::size_t(at - tabOrder_.begin());
        next =
            back ? (here + tabOrder_.size() - 1) % tabOrder_.size() : (here + 1) % tabOrder_.size();
    }
    SetFocus(tabOrder_[next]);
    return true;
}

void FormWindow::runCommand(int id) {
    const std::size_t row = std::size_t(id - kFirstControlId);
    if (row >= controls().size()) return;
    const std::string_view name = controls()[row].name;
    if (name == "Command1")
        actions_.memoryFigures();
    else if (name == "Command2")
        actions_.timeRepaint();
    else if (name == "Command3")
        actions_.systemTimes();
    else if (name == "Command5")
        actions_.processorDescription();
    else if (name == "Label16")
        actions_.speedIntoLabel();
}

LRESULT CALLBACK FormWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        auto *self = static_cast<FormWindow *>(create->lpCreateParams);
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
            // BN_CLICKED and STN_CLICKED: a button's activation, Label16's click.
            if (HIWORD(wParam) == BN_CLICKED) runCommand(LOWORD(wParam));
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            const std::size_t row = std::size_t(id - kFirstControlId);
            const bool red = row < controls().size() && controls()[row].colour == TextColour::Red;
            SetTextColor(dc, red ? RGB(255, 0, 0) : GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_ACTIVATE:
            // Focus comes back to the control that had it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(window_, focus)) savedFocus_ = focus;
            }
            break;
        case WM_SETFOCUS:
            if (savedFocus_) SetFocus(savedFocus_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void FormWindow::setCaption(std::string_view label, const std::u16string &caption) {
    const Control *control = findControl(label);
    if (!control) return;
    SetWindowTextW(GetDlgItem(window_, controlId(*control)),
                   reinterpret_cast<const wchar_t *>(caption.c_str()));
}

void FormWindow::repaintWhole() {
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

FunctionAddress FormWindow::bindName(std::string_view name) {
    return library_.bind(name);
}

}  // namespace talvex
