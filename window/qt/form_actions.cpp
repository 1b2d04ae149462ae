#include "form_actions.h"

#include "qt_text.h"
#include "whole_repaint.h"

namespace talvex {

FormActions::FormActions(Form &form, LibraryLoader &library, QObject *parent)
    : QObject(parent), form_(form), library_(library), actions_(*this) {
    Actions *actions = &actions_;
    const auto run = [actions](void (Actions::*action)()) {
        return [actions, action] { (actions->*action)(); };
    };
    connect(form.button("Command1"), &QPushButton::clicked, this, run(&Actions::memoryFigures));
    connect(form.button("Command2"), &QPushButton::clicked, this, run(&Actions::timeRepaint));
    connect(form.button("Command3"), &QPushButton::clicked, this, run(&Actions::systemTimes));
    connect(form.button("Command5"), &QPushButton::clicked, this,
            run(&Actions::processorDescription));
    connect(form.label("Label16"), &CaptionLabel::clicked, this, run(&Actions::speedIntoLabel));
}

void FormActions::setCaption(std::string_view label, const std::u16string &caption) {
    form_.label(label)->setCaption(toQString(caption));
}

void FormActions::repaintWhole() {
    talvex::repaintWhole(form_);
}

FunctionAddress FormActions::bindName(std::string_view name) {
    return library_.bind(name);
}

}  // namespace talvex
