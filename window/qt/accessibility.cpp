#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include "caption_label.h"
#include "form.h"

namespace talvex {
namespace {

// A label as a screen reader reads it: static text (a "label" on AT-SPI)
// whose name is the caption it shows, unless the program gave it an
// accessible name of its own.
class CaptionLabelAccessible : public QAccessibleWidget {
  public:
    explicit CaptionLabelAccessible(CaptionLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const CaptionLabel *>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks once for each class in an object's chain, most derived first.
QAccessibleInterface *describe(const QString &className, QObject *object) {
    if (className == QLatin1String(CaptionLabel::staticMetaObject.className())) {
        if (auto *label = qobject_cast<CaptionLabel *>(object))
            return new CaptionLabelAccessible(label);
    }
    // A window of its own, presented as a frame with its title, not as an
    // anonymous client area.
    if (className == QLatin1String(Form::staticMetaObject.className())) {
        if (auto *form = qobject_cast<Form *>(object); form && form->isWindow())
            return new QAccessibleWidget(form, QAccessible::Window);
    }
    return nullptr;
}

void installDescriptions() {
    QAccessible::installFactory(describe);
}

// Before any window exists: called from the application object's constructor.
Q_COREAPP_STARTUP_FUNCTION(installDescriptions)

}  // namespace

void announceCaptionChange(CaptionLabel *label) {
    if (!QAccessible::isActive()) return;            // no assistive technology listens
    if (!label->accessibleName().isEmpty()) return;  // its name is not the caption
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace talvex
