/*
 * A widget that paints its own caption over a fill in the button colour and turns a left-button
 * press and release inside it into clicked(). setCaption stores the text, schedules a repaint and
 * announces the change. Painting takes its lines from wrappedLines(), so the lines it draws are
 * the lines that method reports.
 */
#include "caption_label.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "accessibility.h"
#include "caption_wrap.h"

namespace talvex {

CaptionLabel::CaptionLabel(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole rectangle itself, so Qt does not need to erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptionLabel::setCaption(const QString &caption) {
    // An unchanged caption causes neither a repaint nor an announcement.
    if (caption == caption_) return;
    caption_ = caption;
    update();
    announceCaptionChange(this);
}

void CaptionLabel::setTextColour(const QColor &colour) {
    textColour_ = colour;
    update();
}

QColor CaptionLabel::textColour() const {
    return textColour_.value_or(palette().color(QPalette::ButtonText));
}

QStringList CaptionLabel::wrappedLines() const {
    const QFontMetrics metrics(font());
    return wrapAtSpaces(caption_, width(), [&metrics](const QString &text) {
        return metrics.horizontalAdvance(text);
    });
}

void CaptionLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(textColour());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int top = 0;
    for (const QString &line : wrappedLines()) {
        // A line that starts inside the box but runs past its bottom is still drawn, and the
        // painter clips it.
        if (top >= height()) break;  // the rest lies below the box
        painter.drawText(QPoint(0, top + metrics.ascent()), line);
        top += metrics.lineSpacing();
    }
}

void CaptionLabel::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void CaptionLabel::mouseReleaseEvent(QMouseEvent *event) {
    // The release counts as a click only if the press was also with the left button and the
    // pointer is still inside the label. pressed_ is cleared in every case.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) emit clicked();
}

}  // namespace talvex
