/*
 * Paints a straight line between two end points given in the parent's coordinates, inside a widget
 * placed over the box that holds them.
 */
#include "line_control.h"

#include <QPainter>
#include <QRect>

namespace talvex {

LineControl::LineControl(QPoint from, QPoint to, const QRect &box, QWidget *parent)
    : QWidget(parent), from_(from), to_(to) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(box);
}

void LineControl::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidth(1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    // Moves the end points into the widget's own coordinates: with from at (100,50) and the box at
    // (90,40), the line starts at (10,10).
    const QPoint origin = geometry().topLeft();
    painter.drawLine(from_ - origin, to_ - origin);
}

}  // namespace talvex
