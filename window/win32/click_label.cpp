/*
 * Subclasses a STATIC control so that its mouse input passes through clickProc first.
 * makeClickable stores the original window procedure as a window property and installs clickProc
 * in its place. clickProc captures the mouse on a press and, on a release inside the client area,
 * sends the parent a click. Other messages go to the stored procedure, and at WM_NCDESTROY the
 * original is put back and the property removed.
 */
#include "click_label.h"

namespace talvex {
namespace {

constexpr const wchar_t *kStaticProc = L"TalvexStaticProc";

LRESULT CALLBACK clickProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto staticProc = reinterpret_cast<WNDPROC>(GetPropW(label, kStaticProc));
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Held while the button is down: the release comes here even
            // when the pointer has left the label.
            SetCapture(label);
            return 0;
        case WM_LBUTTONUP: {
            if (GetCapture() != label) return 0;
            ReleaseCapture();
            RECT inside;
            GetClientRect(label, &inside);
            // The coordinates are signed 16-bit values, so a release left of or above the label (x
            // = -5, for instance) gives a negative point that PtInRect rejects.
            const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
            if (PtInRect(&inside, at)) {
                SendMessageW(GetParent(label), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(label), STN_CLICKED), LPARAM(label));
            }
            return 0;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrW(label, GWLP_WNDPROC, LONG_PTR(staticProc));
            RemovePropW(label, kStaticProc);
            break;
    }
    return CallWindowProcW(staticProc, label, message, wParam, lParam);
}

}  // namespace

bool makeClickable(HWND label) {
    const LONG_PTR staticProc = GetWindowLongPtrW(label, GWLP_WNDPROC);
    if (!staticProc || !SetPropW(label, kStaticProc, reinterpret_cast<HANDLE>(staticProc)))
        return false;
    return SetWindowLongPtrW(label, GWLP_WNDPROC, LONG_PTR(clickProc)) != 0;
}

}  // namespace talvex
