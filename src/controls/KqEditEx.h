// The single-line text entry of both windows: Enter and Down move the focus
// to the next control of the window's focus order, Up to the previous one,
// and an entry can be limited to digits.
#pragma once

#include <QLineEdit>
#include <cstdint>

class TKqEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit TKqEditEx(QWidget* Parent = nullptr);

    bool UseUp = true;
    bool UseDown = true;
    bool UseEnter = true;
    bool NumOnly = false;
    std::int32_t RelayGroup = 0;

    // Moves the focus along the window's focus order (see KqEditEx.cpp).
    void MoveFocus(bool Forward);

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    bool event(QEvent* Event) override;
};
