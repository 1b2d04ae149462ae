// The keyboard as in a Windows dialog, the same on both front ends: the
// arrow keys move the focus in tab order (Right and Down forward, Left and
// Up back), and Enter presses the focused button as Space does.
#pragma once

#include <QObject>

namespace talvex {

class DialogKeys : public QObject {
    Q_OBJECT

  public:
    explicit DialogKeys(QObject *parent = nullptr) : QObject(parent) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace talvex
