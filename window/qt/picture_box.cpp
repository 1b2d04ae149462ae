/*
 * A sunken two-pixel panel keeps its pixmap and repaints when a new one is set. Painting draws the
 * frame first, then the pixmap at the top-left of the contents, clipped to them.
 */
#include "picture_box.h"

#include <QPainter>

namespace talvex {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void PictureBox::setPicture(const QPixmap &picture) {
    picture_ = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inside = contentsRect();
    // The clip stops a picture larger than the contents from painting over the border.
    painter.setClipRect(inside);
    // One image pixel to one device pixel, whatever the screen's scale.
    QPixmap natural = picture_;
    // With its ratio set to the screen's, the pixmap covers size/ratio logical pixels: a 200-pixel
    // image at ratio 2 spans 100.
    natural.setDevicePixelRatio(devicePixelRatioF());
    painter.drawPixmap(inside.topLeft(), natural);
}

}  // namespace talvex
