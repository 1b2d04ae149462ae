// The two kinds of control the system's standard classes lack: a line, a
// one-pixel strip in the window-text colour that lets mouse clicks through
// to what lies below, and a picture box, a focusable child with a sunken
// border that shows the logo at natural size from its top-left corner.
#pragma once

#include <windows.h>

namespace talvex {

inline constexpr const wchar_t *kLineClass = L"TalvexLine";
inline constexpr const wchar_t *kPictureClass = L"TalvexPicture";

// A window class of ours with the arrow cursor and a system colour as its
// background, ready for RegisterClassExW.
WNDCLASSEXW windowClass(HINSTANCE instance, const wchar_t *name, WNDPROC proc, int colour);

// Registers both classes; false if the system refuses.
bool registerChildClasses(HINSTANCE instance);

}  // namespace talvex
