/*
 * Gets a window's DPI and the frame size around a client area. The per-window user32 functions are
 * found by name at run time, with the screen-wide calls as fallbacks where they are missing or
 * fail.
 */
#include "window_dpi.h"

namespace talvex {
namespace {

template <typename Function>
Function user32Function(const char *name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Returns nullptr, so callers take their fallback, when the module is absent.
    if (!user32) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(user32, name)));
}

}  // namespace

int windowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    // Looked up once per process and reused.
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow) {
        // A zero result falls through to the screen DC.
        if (const UINT dpi = getDpiForWindow(window)) return int(dpi);
    }
    HDC screen = GetDC(window);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(window, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

RECT frameAround(HWND window, int clientWidth, int clientHeight, int dpi) {
    using AdjustForDpiFunction = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        user32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    const DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD extended = DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // If the function is missing or fails, the plain call is used, and its frame ignores dpi.
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, extended, UINT(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, extended);
    return frame;
}

}  // namespace talvex
