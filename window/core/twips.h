// Twips (1/1440 inch) to pixels at a screen's dots per inch: 15 twips to
// the pixel at 96 dots per inch.
#pragma once

#include <cmath>

#include "layout.h"

namespace talvex {

inline int twipsToPixels(int twips, double dotsPerInch) {
    return int(std::lround(twips * dotsPerInch / kTwipsPerInch));
}

}  // namespace talvex
