// placeholder: replaced by the edit control's implementation
#include "controls/KqEditEx.h"

TKqEditEx::TKqEditEx(QWidget* Parent) : QLineEdit(Parent) {}
void TKqEditEx::MoveFocus(bool) {}
void TKqEditEx::keyPressEvent(QKeyEvent* Event) { QLineEdit::keyPressEvent(Event); }
bool TKqEditEx::event(QEvent* Event) { return QLineEdit::event(Event); }
