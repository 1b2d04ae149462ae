// The logo picture: the JPEG that the program file carries as a resource,
// decoded once by the system's own picture services (OleLoadPicture).
#pragma once

#include <windows.h>

namespace talvex {

inline constexpr int kLogoResource = 2;

// The decoded logo, or nullptr if it cannot be decoded; kept for the run.
HBITMAP logoBitmap();

}  // namespace talvex
