// The window's fonts in Qt. The layout was drawn for "MS Sans Serif", a
// narrow dialog face that Linux lacks; Liberation Sans (Arial's metrics,
// Debian's fonts-liberation) stands in for it.
#pragma once

#include <QFont>

#include "fonts_data.h"

namespace talvex {

inline constexpr const char *kFontFace = "Liberation Sans";

QFont qtFont(const FontSpec &given);

// The window's default font.
inline QFont dialogFont() {
    return qtFont(kDialogFont);
}

}  // namespace talvex
