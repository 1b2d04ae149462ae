/*
 * The constructor builds the window in a set order: window properties, then each control from
 * controls(), then stacking, tab order, centring and first focus. createControls records each
 * table row with its widget in placed_, and the stacking and tab steps sort copies of that list.
 * Each widget's object name comes from qualifiedName, and control() finds widgets by that same
 * name.
 */
#include "form.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "dialog_keys.h"
#include "fonts.h"
#include "qt_text.h"
#include "triggers.h"
#include "twips.h"

namespace talvex {

Form::Form(QWidget *parent) : QWidget(parent) {
    setUpWindow();
    createControls();
    stackControls();
    orderTabs();
    placeCentred();
    // Focus is set last, once the tab order exists; if no control has firstFocus's name, nothing
    // is focused.
    if (QWidget *first = control(firstFocus().name)) first->setFocus(Qt::OtherFocusReason);
}

// Name, title, icon, default font and the button-face background.
void Form::setUpWindow() {
    setObjectName(toQString(kFormName));
    setWindowTitle(toQString(kFormCaption));
    setWindowIcon(QIcon(QStringLiteral(":/talvexview.ico")));
    setFont(dialogFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void Form::createControls() {
    // One key filter, owned by the form, is shared by every control that takes focus.
    auto *keys = new DialogKeys(this);
    for (const Control &control : controls()) {
        QWidget *widget = createControl(control);
        // control() later looks widgets up by this name, so qualifiedName(control) has to match
        // qualifiedName(name, index).
        widget->setObjectName(QString::fromStdString(qualifiedName(control)));
        placeControl(control, *widget);
        // A fontPoints of zero keeps the form's dialog font, which the widget inherits.
        if (control.fontPoints) widget->setFont(qtFont(fontOf(control)));
        const Trigger *trigger = triggerOf(control);
        // This replaces the focus policy each widget's constructor set, such as PictureBox's
        // StrongFocus, so only controls whose trigger takes focus get it.
        widget->setFocusPolicy(trigger && trigger->takesFocus ? Qt::StrongFocus : Qt::NoFocus);
        if (trigger && trigger->takesFocus) widget->installEventFilter(keys);
        placed_.push_back({&control, widget});
    }
}

QWidget *Form::createControl(const Control &control) {
    switch (control.kind) {
        case Kind::Line: {
            // A line's box is derived from its end points, so lines skip placeControl.
            const PixelBox box = lineBox(control.line, logicalDpiX(), logicalDpiY());
            return new LineControl(pixels(control.line.x1, control.line.y1),
                                   pixels(control.line.x2, control.line.y2),
                                   QRect(box.left, box.top, box.width, box.height), this);
        }
        case Kind::Label: {
            auto *label = new CaptionLabel(this);
            label->setCaption(toQString(control.caption));
            if (control.colour == TextColour::Red) label->setTextColour(QColor(255, 0, 0));
            return label;
        }
        case Kind::CommandButton: {
            auto *button = new QPushButton(toQString(control.caption), this);
            // Neither flag is set, so no button acts as a default or auto-default button.
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        case Kind::PictureBox: {
            auto *box = new PictureBox(this);
            box->setPicture(QPixmap(QStringLiteral(":/logo.jpg")));
            return box;
        }
    }
    return nullptr;
}

// Lines place themselves between their end points.
void Form::placeControl(const Control &control, QWidget &widget) {
    if (control.kind == Kind::Line) return;
    const Box &box = control.box;
    const QPoint size = pixels(box.width, box.height);
    widget.setGeometry(QRect(pixels(box.left, box.top), QSize(size.x(), size.y())));
}

// Raised from the back (52) to the front (1).
void Form::stackControls() {
    std::vector<Placed> order = placed_;
    std::ranges::sort(order, [](const Placed &a, const Placed &b) {
        // Sorted by descending stack and raised in that order, so the last one raised ends up in
        // front: stack 52 is raised first and stack 1 last.
        return a.control->stack > b.control->stack;
    });
    for (const Placed &p : order) p.widget->raise();
}

// Over the controls that take focus, by tab index.
void Form::orderTabs() {
    std::vector<Placed> order = placed_;
    std::ranges::sort(
        order, [](const Placed &a, const Placed &b) { return a.control->tab < b.control->tab; });
    QWidget *previous = nullptr;
    for (const Placed &p : order) {
        // Controls without focus are left out of the chain; with tab 0, a label at tab 2 and a
        // button at tab 3, the chain runs 0 to 3.
        if (p.widget->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, p.widget);
        previous = p.widget;
    }
}

QSize Form::clientSize() const {
    return {twipsToPixels(kClientWidthTwips, logicalDpiX()),
            twipsToPixels(kClientHeightTwips, logicalDpiY())};
}

// Centred in the screen's work area; on a work area smaller than the window
// its top-left corner stays inside, so that the title bar and the first
// controls can be reached. The point is the frame's: a window manager puts
// its frame's corner there (before the window is first shown its frame is
// not known yet, and the client area is centred).
void Form::placeCentred() {
    // The window is resized first so that frameGeometry's size includes the client size before it
    // is aligned.
    resize(clientSize());
    QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) return;
    const QRect work = where->availableGeometry();
    const QRect centred =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(), work);
    // On an 800×600 work area at 0,0, a 1000×700 window is centred at -100,-50 and then clamped to
    // 0,0.
    move(std::max(centred.left(), work.left()), std::max(centred.top(), work.top()));
}

QPoint Form::pixels(int x, int y) const {
    return {twipsToPixels(x, logicalDpiX()), twipsToPixels(y, logicalDpiY())};
}

QWidget *Form::control(std::string_view name, int index) const {
    // Only the form's direct children are searched; every control is created with the form as its
    // parent.
    return findChild<QWidget *>(QString::fromStdString(qualifiedName(name, index)),
                                Qt::FindDirectChildrenOnly);
}

CaptionLabel *Form::label(std::string_view name, int index) const {
    // qobject_cast returns nullptr when the control of that name is of another kind.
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
