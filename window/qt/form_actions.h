// The five actions on the Qt window: the clicks of the trigger table's
// controls start them; captions, the whole-window repaint and the
// library's functions come from the form and the loader.
#pragma once

#include <QObject>

#include "actions.h"
#include "form.h"
#include "library_loader.h"

namespace talvex {

class FormActions : public QObject, private ActionWindow {
    Q_OBJECT

  public:
    FormActions(Form &form, LibraryLoader &library, QObject *parent = nullptr);

    const Actions &actions() const { return actions_; }

  private:
    void setCaption(std::string_view label, const std::u16string &caption) override;
    void repaintWhole() override;
    FunctionAddress bindName(std::string_view name) override;
    std::u16string fromCodePage(std::string_view bytes) override;

    Form &form_;
    LibraryLoader &library_;
    Actions actions_;
};

}  // namespace talvex
