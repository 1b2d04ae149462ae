/*
 * Builds the demonstration window from the layout table alone: one widget per row, made by its
 * kind, given the row's qualified name, and placed at its twip box converted to pixels at the
 * window's logical dots per inch. The widgets are then stacked, chained into a tab order, and the
 * window is sized and centred. The accessors find a direct child by that same qualified name, so
 * they find only names the table holds, and they return nullptr when the child is of another kind.
 */
#include "form.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <vector>

#include "fonts.h"
#include "layout.h"
#include "twips.h"

namespace talvex {
namespace {

QString nameOf(const Control &control) {
    return QString::fromStdString(qualifiedName(control));
}

QString captionOf(const Control &control) {
    return QString::fromUtf8(control.caption.data(), qsizetype(control.caption.size()));
}

}  // namespace

Form::Form(QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromUtf8(kFormName.data(), qsizetype(kFormName.size())));
    setWindowTitle(QString::fromUtf8(kFormCaption.data(), qsizetype(kFormCaption.size())));
    setWindowIcon(QIcon(QStringLiteral(":/talvexview.ico")));
    setFont(dialogFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Each axis is converted at its own dots per inch. At 96, Command1's left of 120 twips becomes
    // 8 pixels and its width of 2655 becomes 177.
    const qreal dpiX = logicalDpiX();
    const qreal dpiY = logicalDpiY();
    auto px = [](int twips, qreal dpi) { return twipsToPixels(twips, dpi); };

    struct Placed {
        const Control *control;
        QWidget *widget;
    };
    std::vector<Placed> placed;
    for (const Control &control : controls()) {
        QWidget *widget = nullptr;
        switch (control.kind) {
            // A line gets its two end points in pixels rather than a box, which is why the
            // geometry step below skips lines.
            case Kind::Line:
                widget =
                    new LineControl(QPoint(px(control.x1(), dpiX), px(control.y1(), dpiY)),
                                    QPoint(px(control.x2(), dpiX), px(control.y2(), dpiY)), this);
                break;
            case Kind::Label: {
                auto *label = new CaptionLabel(this);
                label->setCaption(captionOf(control));
                if (control.colour == TextColour::Red) label->setTextColour(QColor(255, 0, 0));
                widget = label;
                break;
            }
            case Kind::CommandButton: {
                auto *button = new QPushButton(captionOf(control), this);
                // Neither default nor auto-default, so no button is marked as, or becomes, the
                // window's default button.
                button->setAutoDefault(false);
                button->setDefault(false);
                button->setFocusPolicy(Qt::StrongFocus);
                widget = button;
                break;
            }
            case Kind::PictureBox: {
                auto *box = new PictureBox(this);
                box->setPicture(QPixmap(QStringLiteral(":/logo.jpg")));
                widget = box;
                break;
            }
        }
        // The name must be set here, because control() later finds this widget only by this name.
        widget->setObjectName(nameOf(control));
        if (control.kind != Kind::Line) {
            widget->setGeometry(px(control.left(), dpiX), px(control.top(), dpiY),
                                px(control.width(), dpiX), px(control.height(), dpiY));
        }
        // A row without a font size keeps the dialog font set on the form.
        if (control.fontPoints) widget->setFont(captionFont(*control.fontPoints));
        placed.push_back({&control, widget});
    }

    // Stacking: raise from the back (52) to the front (1).
    std::ranges::sort(placed, [](const Placed &a, const Placed &b) {
        return a.control->stack > b.control->stack;
    });
    // Each raise() puts its widget above all its siblings. Raising from stack 52 down to stack 1
    // therefore leaves Picture1 (stack 1) on top and the stack 52 row at the bottom.
    for (const Placed &p : placed) p.widget->raise();

    // Tab order over the controls that take focus, by tab index.
    std::ranges::sort(
        placed, [](const Placed &a, const Placed &b) { return a.control->tab < b.control->tab; });
    QWidget *previous = nullptr;
    for (const Placed &p : placed) {
        // Lines carry tab -1 and sort first, and labels set NoFocus, so both drop out here; only
        // widgets that can take focus enter the chain.
        if (p.control->tab < 0 || p.widget->focusPolicy() == Qt::NoFocus) continue;
        // setTabOrder links one pair at a time; the first focusable widget has no predecessor to
        // link from.
        if (previous) setTabOrder(previous, p.widget);
        previous = p.widget;
    }

    // placeCentred centres a rectangle of clientSize(), not of the current size, so the size is
    // fixed first.
    resize(clientSize());
    placeCentred();
    // button() returns nullptr if Command1 is missing or not a push button, and then no widget
    // gets the focus.
    if (QWidget *first = button("Command1")) first->setFocus(Qt::OtherFocusReason);
}

QSize Form::clientSize() const {
    return {twipsToPixels(kClientWidthTwips, logicalDpiX()),
            twipsToPixels(kClientHeightTwips, logicalDpiY())};
}

void Form::placeCentred() {
    // screen() can be null before the window is shown, so the primary screen is used instead. With
    // no screen at all, the window keeps its position.
    QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) return;
    // The client-sized rectangle is centred inside the available area of the screen, which leaves
    // out the space its panels take.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, clientSize(),
                                    where->availableGeometry()));
}

QWidget *Form::control(std::string_view name, int index) const {
    // Only the form's own children are searched. For example, name "Label20" with index 3 looks
    // for "Label20(3)".
    return findChild<QWidget *>(QString::fromStdString(qualifiedName(name, index)),
                                Qt::FindDirectChildrenOnly);
}

CaptionLabel *Form::label(std::string_view name, int index) const {
    // qobject_cast yields nullptr when the child is a different kind of widget.
    return qobject_cast<CaptionLabel *>(control(name, index));
}

QPushButton *Form::button(std::string_view name) const {
    return qobject_cast<QPushButton *>(control(name));
}

PictureBox *Form::picture(std::string_view name) const {
    return qobject_cast<PictureBox *>(control(name));
}

LineControl *Form::line(std::string_view name) const {
    return qobject_cast<LineControl *>(control(name));
}

}  // namespace talvex
