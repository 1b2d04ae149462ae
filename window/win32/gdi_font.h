// The window's fonts as GDI fonts. "Arial" stands in for "MS Sans Serif",
// a bitmap face that scales badly to the layout's 13.5 and 18 points: every
// Windows carries Arial, and wine maps it to Liberation Sans, its metric
// twin, which is also the Linux window's face. Sizes and weights are the
// layout's.
#pragma once

#include <windows.h>

#include <cmath>

#include "fonts_data.h"

namespace talvex {

inline constexpr const wchar_t *kFontFace = L"Arial";

// What the system may use in Arial's place: the face with Arial's metrics.
inline constexpr const wchar_t *kFontTwin = L"Liberation Sans";

inline HFONT makeFont(const FontSpec &font, int dotsPerInchY) {
    const int height = -int(std::lround(font.points * dotsPerInchY / 72.0));
    return CreateFontW(height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, kFontFace);
}

}  // namespace talvex
