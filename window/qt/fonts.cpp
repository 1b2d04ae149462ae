#include "fonts.h"

namespace talvex {

QFont qtFont(const FontSpec &given) {
    QFont font(QString::fromLatin1(kFontFace));
    font.setPointSizeF(given.points);
    font.setWeight(QFont::Weight(given.weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace talvex
