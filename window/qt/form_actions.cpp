/*
 * Connects each trigger that has an action to the click signal of its button or label, and runs
 * that action on Actions. It also supplies the window hooks Actions calls back: captions through
 * the form, the whole-window repaint, function binding through the loader, and code-page text
 * conversion.
 */
#include "form_actions.h"

#include "code_page.h"
#include "qt_text.h"
#include "triggers.h"
#include "whole_repaint.h"

namespace talvex {

FormActions::FormActions(Form &form, LibraryLoader &library, QObject *parent)
    : QObject(parent), form_(form), library_(library), actions_(*this) {
    for (const Trigger &trigger : triggers()) {
        if (!trigger.action) continue;
        // The action is copied into the lambda, so the connection does not depend on the trigger
        // table entry afterwards.
        const auto start = [this, action = *trigger.action] { run(actions_, action); };
        // The button is tried first and then the label; a name matching neither gets no
        // connection.
        if (QPushButton *button = form.button(trigger.name))
            connect(button, &QPushButton::clicked, this, start);
        else if (CaptionLabel *label = form.label(trigger.name))
            connect(label, &CaptionLabel::clicked, this, start);
    }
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

// The Western code page, the one the library's processor texts are written in.
std::u16string FormActions::fromCodePage(std::string_view bytes) {
    std::u16string text;
    // Each byte is converted on its own into one UTF-16 character.
    for (const char byte : bytes) text += westernCharacter(static_cast<unsigned char>(byte));
    return text;
}

}  // namespace talvex
