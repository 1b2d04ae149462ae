#include "fonts.h"

namespace talvex {

QFont qtFont(const FontSpec &spec) {
    QFont font(QString::fromLatin1(kFontFace));
    font.setPointSizeF(spec.points);
    font.setWeight(QFont::Weight(spec.weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace talvex
