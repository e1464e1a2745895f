#include "controls/KqEditEx.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <vector>

TKqEditEx::TKqEditEx(QWidget* Parent)
    : QLineEdit(Parent)
{
}

namespace {

// The window's tab order list: every widget of the window in the order of
// the window's focus chain (QWidget::nextInFocusChain from the window), which
// is the order Tab follows. The windows build that chain as their form
// descriptions order their controls: a container before its own children,
// siblings by their tab order (creation order, adjusted with
// QWidget::setTabOrder). Like the platform's list it holds every control,
// whether or not it is a tab stop, visible or enabled. Widgets that hand
// their focus to another (a focus proxy, such as the text field inside a
// date entry) are parts of a control, not controls, and are left out.
std::vector<QWidget*> TabOrderList(QWidget* Form)
{
    std::vector<QWidget*> List;
    for (QWidget* W = Form->nextInFocusChain(); W && W != Form; W = W->nextInFocusChain()) {
        if (W->window() == Form && !W->focusProxy())
            List.push_back(W);
    }
    return List;
}

// The control and each parent up to (not including) the window are visible
// and enabled by their own settings.
bool CanFocus(QWidget* W)
{
    for (QWidget* C = W; C && !C->isWindow(); C = C->parentWidget()) {
        if ((C->isHidden() && C->testAttribute(Qt::WA_WState_ExplicitShowHide))
            || C->testAttribute(Qt::WA_ForceDisabled))
            return false;
    }
    return true;
}

bool TabStop(QWidget* W)
{
    return (W->focusPolicy() & Qt::TabFocus) != 0;
}

// Whether a key press types a character that a digits-only entry refuses.
// Typed characters as the platform delivers them: Ctrl with a letter types
// the control characters 1 to 26 (Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z among
// them), Backspace types 8 and Ctrl+Backspace 127; printable text is typed
// as it comes. Keys that only move or delete (arrows, Home, Delete,
// Shift+Insert) type nothing and are never refused.
bool TypesRefusedCharacter(const QKeyEvent* E)
{
    const Qt::KeyboardModifiers Mods = E->modifiers();
    const bool Ctrl = (Mods & Qt::ControlModifier) && !(Mods & (Qt::AltModifier | Qt::MetaModifier));
    if (E->key() == Qt::Key_Backspace)
        return Ctrl;
    if (Ctrl && E->key() >= Qt::Key_A && E->key() <= Qt::Key_Z)
        return true;
    const QString Text = E->text();
    if (Text.isEmpty() || Text.at(0).unicode() < 0x20 || Text.at(0).unicode() == 0x7F)
        return false;
    for (const QChar C : Text) {
        if (C < QLatin1Char('0') || C > QLatin1Char('9'))
            return true;
    }
    return false;
}

} // namespace

void TKqEditEx::MoveFocus(bool Forward)
{
    if (isWindow())
        return; // not inside a window of its own
    const std::vector<QWidget*> List = TabOrderList(window());
    const int N = static_cast<int>(List.size());
    if (N == 0)
        return;
    int I = -1;
    for (int K = 0; K < N; ++K) {
        if (List[K] == this) {
            I = K;
            break;
        }
    }
    if (I < 0)
        I = Forward ? -1 : 0;
    // Each entry is visited at most once; the control itself comes last.
    for (int Visited = 0; Visited < N; ++Visited) {
        if (Forward) {
            if (++I == N)
                I = 0;
        } else {
            if (I == 0)
                I = N;
            --I;
        }
        QWidget* W = List[I];
        if (CanFocus(W) && TabStop(W)) {
            if (W->isVisible())
                W->setFocus(Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TKqEditEx::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    // Like the platform's edit controls: the text is selected when the entry
    // takes the focus by keyboard or from the program (a default such as
    // "http://" is then replaced by what is typed or pasted), not when a
    // click places the caret, nor when a closed popup hands the focus back.
    const Qt::FocusReason Reason = Event->reason();
    if (Reason != Qt::MouseFocusReason && Reason != Qt::PopupFocusReason)
        selectAll();
}

void TKqEditEx::keyPressEvent(QKeyEvent* Event)
{
    // Enter, Up and Down never reach the base class, whatever the settings,
    // and the modifier keys do not count. Enter never types a character.
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (UseEnter)
            MoveFocus(true);
        Event->accept();
        return;
    case Qt::Key_Up:
        if (UseUp)
            MoveFocus(false);
        Event->accept();
        return;
    case Qt::Key_Down:
        if (UseDown)
            MoveFocus(true);
        Event->accept();
        return;
    default:
        break;
    }
    if (NumOnly && TypesRefusedCharacter(Event)) {
        Event->accept(); // the typed character is dropped
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TKqEditEx::inputMethodEvent(QInputMethodEvent* Event)
{
    // Text committed by an input method is typed text too.
    if (NumOnly && !Event->commitString().isEmpty()) {
        QString Digits;
        for (const QChar C : Event->commitString()) {
            if (C >= QLatin1Char('0') && C <= QLatin1Char('9'))
                Digits += C;
        }
        if (Digits != Event->commitString()) {
            QInputMethodEvent Filtered(Event->preeditString(), Event->attributes());
            Filtered.setCommitString(Digits, Event->replacementStart(), Event->replacementLength());
            QLineEdit::inputMethodEvent(&Filtered);
            Event->accept();
            return;
        }
    }
    QLineEdit::inputMethodEvent(Event);
}

bool TKqEditEx::event(QEvent* Event)
{
    // Claims Up and Down before the window's shortcuts can take them.
    if (Event->type() == QEvent::ShortcutOverride) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if ((Key == Qt::Key_Up && UseUp) || (Key == Qt::Key_Down && UseDown)) {
            Event->accept();
            return true;
        }
    }
    return QLineEdit::event(Event);
}
