/*
 * Tests TKqEditEx's key handling in small widget trees. Enter and Down move the focus forward
 * along the tab order and Up moves it back, wrapping at the ends and skipping hidden, disabled and
 * non-tab-stop widgets. Text is selected when focus arrives by keyboard or program. Switched-off
 * keys do nothing, and NumOnly filters typed characters. Sub1Window and MainWindow lay out the two
 * windows' controls in their tab order. RunKeyCases drives a table of key presses through either
 * one.
 */
#include "controls/KqEditEx.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The parent owns the new widget and deletes it. The object name is what RunKeyCases prints on a
// failure.
template <class T> T* Make(QWidget* Parent, const char* Name)
{
    T* W = new T(Parent);
    W->setObjectName(Name);
    return W;
}

void ShowActive(QWidget* Window)
{
    Window->show();
    QApplication::setActiveWindow(Window);
    // Focus and key events only reach the widgets once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
}

// The reservation editor's controls in their tab order, the hidden memo last.
struct Sub1Window {
    // W is declared first, so it exists before the members that take &W as parent. It is also
    // destroyed last, deleting those children; the pointers own nothing.
    QDialog W;
    TKqEditEx* eURL = Make<TKqEditEx>(&W, "eURL");
    QDateEdit* dtpBiddate = Make<QDateEdit>(&W, "dtpBiddate");
    QComboBox* cboH = Make<QComboBox>(&W, "cboH");
    QComboBox* cboN = Make<QComboBox>(&W, "cboN");
    QComboBox* cboS = Make<QComboBox>(&W, "cboS");
    TKqEditEx* eKINGAKU = Make<TKqEditEx>(&W, "eKINGAKU");
    QPushButton* bOK = Make<QPushButton>(&W, "bOK");
    QPushButton* bCancel = Make<QPushButton>(&W, "bCancel");
    QPlainTextEdit* Memo1_ = Make<QPlainTextEdit>(&W, "Memo1_");

    Sub1Window()
    {
        // The amount field is the one the NumOnly test uses.
        eKINGAKU->NumOnly = true;
        Memo1_->hide();
        int Y = 0;
        // Direct children come back in creation order, which is also Qt's default tab order. They
        // stack 25 px apart from y 25, so Memo1_ ends at y 225 inside the 280 px height.
        for (QWidget* C : W.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            C->setGeometry(10, Y += 25, 120, 20);
        W.resize(200, 280);
    }
};

// The main window's windowed controls: panels with their children, depth
// first in tab order. Panels, the speed box and the browser are no tab
// stops; the flat buttons take no focus at all.
struct MainWindow {
    // The creation order below fixes the default tab order: Panel6's row, the browser, Panel4's
    // children, then Panel3's.
    QWidget W;
    QFrame* Panel5 = Make<QFrame>(&W, "Panel5");
    QFrame* Panel6 = Make<QFrame>(Panel5, "Panel6");
    QToolButton* bIdou = Make<QToolButton>(Panel6, "bIdou");
    QComboBox* cboBrowserSpeed = Make<QComboBox>(Panel6, "cboBrowserSpeed");
    TKqEditEx* eURL = Make<TKqEditEx>(Panel6, "eURL");
    QWebView* WebBrowser1 = Make<QWebView>(Panel5, "WebBrowser1");
    QFrame* Panel4 = Make<QFrame>(&W, "Panel4");
    QToolButton* bEND = Make<QToolButton>(Panel4, "bEND");
    QPlainTextEdit* Memo1_ = Make<QPlainTextEdit>(Panel4, "Memo1_");
    QFrame* Panel3 = Make<QFrame>(&W, "Panel3");
    QTreeWidget* LvItemitiran = Make<QTreeWidget>(Panel3, "LvItemitiran");
    QPushButton* b1 = Make<QPushButton>(Panel3, "b1");
    QPushButton* b2 = Make<QPushButton>(Panel3, "b2");
    TKqEditEx* eID = Make<TKqEditEx>(Panel3, "eID");
    TKqEditEx* ePassword = Make<TKqEditEx>(Panel3, "ePassword");

    MainWindow()
    {
        bIdou->setFocusPolicy(Qt::NoFocus);
        bEND->setFocusPolicy(Qt::NoFocus);
        // ClickFocus keeps these two focusable by mouse but out of the tab order, so key moves
        // skip them.
        cboBrowserSpeed->setFocusPolicy(Qt::ClickFocus);
        WebBrowser1->setFocusPolicy(Qt::ClickFocus);
        Memo1_->hide();
        // With b2 disabled, Up from eID skips it to b1. The second run in MainWindowFocusOrder
        // enables it.
        b2->setEnabled(false);
        Panel5->setGeometry(0, 0, 400, 200);
        Panel6->setGeometry(0, 0, 400, 60);
        WebBrowser1->setGeometry(0, 60, 400, 140);
        Panel4->setGeometry(0, 400, 400, 30);
        Panel3->setGeometry(0, 200, 400, 200);
        int X = 0;
        for (QWidget* C : { static_cast<QWidget*>(bIdou), static_cast<QWidget*>(cboBrowserSpeed),
                 static_cast<QWidget*>(eURL) })
            C->setGeometry(X += 80, 30, 70, 20);
        X = 0;
        // Panel3's children sit in one row at x 60, 120 and onward: LvItemitiran, b1, b2, eID,
        // ePassword.
        for (QWidget* C : Panel3->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            C->setGeometry(X += 60, 100, 55, 20);
        W.resize(400, 430);
    }
};

// One step of a table: focus From, press Key with Mods, and expect To to hold the focus. Name
// labels any failure.
struct KeyCase {
    const char* Name;
    QWidget* From;
    int Key;
    Qt::KeyboardModifiers Mods;
    QWidget* To;
};

void RunKeyCases(QWidget* Window, const std::vector<KeyCase>& Cases)
{
    ShowActive(Window);
    for (const KeyCase& C : Cases) {
        C.From->setFocus();
        ASSERT_TRUE(C.From->hasFocus()) << C.Name;
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(C.Key), C.Mods);
        // On a failure the message names the widget that actually got the focus.
        EXPECT_TRUE(C.To->hasFocus())
            << C.Name << ": focus on " << QApplication::focusWidget()->objectName().toStdString();
    }
}

} // namespace

// Memo1_ is hidden, so Up from the first control wraps to bCancel. Shift and Ctrl do not change
// the direction a key moves.
TEST(KqEditEx, EditorFocusOrder)
{
    Sub1Window S;
    RunKeyCases(&S.W,
        {
            { "Enter in eURL", S.eURL, Qt::Key_Return, Qt::NoModifier, S.dtpBiddate },
            { "keypad Enter in eURL", S.eURL, Qt::Key_Enter, Qt::KeypadModifier, S.dtpBiddate },
            { "Down in eURL", S.eURL, Qt::Key_Down, Qt::NoModifier, S.dtpBiddate },
            { "Up in eURL wraps past the hidden memo", S.eURL, Qt::Key_Up, Qt::NoModifier, S.bCancel },
            { "Enter in eKINGAKU", S.eKINGAKU, Qt::Key_Return, Qt::NoModifier, S.bOK },
            { "Down in eKINGAKU", S.eKINGAKU, Qt::Key_Down, Qt::NoModifier, S.bOK },
            { "Up in eKINGAKU", S.eKINGAKU, Qt::Key_Up, Qt::NoModifier, S.cboS },
            { "Shift+Enter", S.eKINGAKU, Qt::Key_Return, Qt::ShiftModifier, S.bOK },
            { "Ctrl+Down", S.eKINGAKU, Qt::Key_Down, Qt::ControlModifier, S.bOK },
            { "Ctrl+Up", S.eKINGAKU, Qt::Key_Up, Qt::ControlModifier, S.cboS },
        });
}

TEST(KqEditEx, MainWindowFocusOrder)
{
    MainWindow M;
    RunKeyCases(&M.W,
        {
            { "Enter in eID", M.eID, Qt::Key_Return, Qt::NoModifier, M.ePassword },
            { "Down in eID", M.eID, Qt::Key_Down, Qt::NoModifier, M.ePassword },
            { "Enter in ePassword wraps", M.ePassword, Qt::Key_Return, Qt::NoModifier, M.eURL },
            { "Enter in eURL", M.eURL, Qt::Key_Return, Qt::NoModifier, M.LvItemitiran },
            { "Up in eID, b2 disabled", M.eID, Qt::Key_Up, Qt::NoModifier, M.b1 },
            { "Up in eURL wraps", M.eURL, Qt::Key_Up, Qt::NoModifier, M.ePassword },
        });
    M.b2->setEnabled(true); // while monitoring runs
    RunKeyCases(&M.W, { { "Up in eID, b2 enabled", M.eID, Qt::Key_Up, Qt::NoModifier, M.b2 } });
}

// Only is the sole tab stop: the other button is disabled and NoStop takes click focus only.
TEST(KqEditEx, FocusStaysWhenNothingElseQualifies)
{
    QWidget W;
    auto* Only = Make<TKqEditEx>(&W, "Only");
    auto* Disabled = Make<QPushButton>(&W, "Disabled");
    auto* NoStop = Make<QPushButton>(&W, "NoStop");
    Disabled->setEnabled(false);
    NoStop->setFocusPolicy(Qt::ClickFocus);
    Only->move(0, 30);
    ShowActive(&W);
    for (Qt::Key K : { Qt::Key_Return, Qt::Key_Up, Qt::Key_Down }) {
        Only->setFocus();
        QTest::keyClick(Only, K);
        EXPECT_TRUE(Only->hasFocus()) << K;
    }
    // The control itself is no tab stop: the pass ends and the focus stays.
    Only->setFocusPolicy(Qt::ClickFocus);
    Only->setFocus();
    QTest::keyClick(Only, Qt::Key_Return);
    EXPECT_TRUE(Only->hasFocus());

    // Not inside a window: nothing happens, the window's focus stays put.
    TKqEditEx Alone;
    // MoveFocus is called with each argument value on a control without a window; the shown window
    // must keep its focus.
    Alone.MoveFocus(true);
    Alone.MoveFocus(false);
    EXPECT_TRUE(Only->hasFocus());
    EXPECT_FALSE(Alone.hasFocus());
}

TEST(KqEditEx, TextIsSelectedWhenTheFocusComesByKeyboardOrProgramNotByClick)
{
    QWidget W;
    auto* A = Make<TKqEditEx>(&W, "A");
    auto* B = Make<TKqEditEx>(&W, "B");
    B->move(0, 30);
    B->setText(QStringLiteral("http://"));
    ShowActive(&W);
    // Each case starts with the focus on A and B deselected, so any selection in B comes from the
    // focus change itself.
    const struct {
        const char* How;
        std::function<void()> Focus;
        bool Selected;
    } Cases[] = {
        { "Tab", [A] { QTest::keyClick(A, Qt::Key_Tab); }, true },
        { "Enter", [A] { QTest::keyClick(A, Qt::Key_Return); }, true },
        { "Up from the entry below wraps", [A] { QTest::keyClick(A, Qt::Key_Up); }, true },
        { "setFocus", [B] { B->setFocus(); }, true },
        { "click", [B] { QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(3, B->height() / 2)); }, false },
    };
    for (const auto& C : Cases) {
        A->setFocus();
        B->deselect();
        C.Focus();
        ASSERT_TRUE(B->hasFocus()) << C.How;
        EXPECT_EQ(B->selectedText(), C.Selected ? QStringLiteral("http://") : QString()) << C.How;
    }
    // A pasted address replaces the selected default.
    A->setFocus();
    QTest::keyClick(A, Qt::Key_Tab);
    QTest::keyClicks(B, QStringLiteral("http://a.example/x"));
    EXPECT_EQ(B->text(), QStringLiteral("http://a.example/x"));
}

TEST(KqEditEx, SwitchedOffKeysMoveNothingAndEnterIsSwallowed)
{
    QWidget W;
    auto* A = Make<TKqEditEx>(&W, "A");
    auto* B = Make<QPushButton>(&W, "B");
    B->move(0, 30);
    // All three keys are switched off at once.
    A->UseEnter = A->UseUp = A->UseDown = false;
    int ShortcutHits = 0;
    // The window's Up shortcut fires only when the focused control leaves the key unclaimed.
    QShortcut Up(QKeySequence(Qt::Key_Up), &W);
    QObject::connect(&Up, &QShortcut::activated, [&ShortcutHits] { ++ShortcutHits; });
    bool ReturnPressed = false;
    QObject::connect(A, &QLineEdit::returnPressed, [&ReturnPressed] { ReturnPressed = true; });
    ShowActive(&W);
    A->setFocus();

    QTest::keyClicks(A, "ab");
    // With the keys switched off, Return, keypad Enter and Down neither move the focus nor change
    // the text. returnPressed is never emitted.
    for (Qt::Key K : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down }) {
        QTest::keyClick(A, K);
        EXPECT_TRUE(A->hasFocus()) << K;
    }
    EXPECT_EQ(A->text(), "ab");
    EXPECT_FALSE(ReturnPressed);

    // Up is not claimed when switched off: the window's shortcut takes it.
    QTest::keyClick(A, Qt::Key_Up);
    EXPECT_EQ(ShortcutHits, 1);
    EXPECT_TRUE(A->hasFocus());
    // Claimed when switched on: the control moves the focus instead.
    A->UseUp = true;
    QTest::keyClick(A, Qt::Key_Up);
    EXPECT_EQ(ShortcutHits, 1);
    // A is the first of the two controls, so Up wraps back to B.
    EXPECT_TRUE(B->hasFocus());
}

TEST(KqEditEx, NumOnlyRefusesTypedCharactersButNotPaste)
{
    Sub1Window S;
    ShowActive(&S.W);
    TKqEditEx* E = S.eKINGAKU;
    E->setFocus();

    // Letters and the minus sign are refused: "12a-3" leaves "123".
    QTest::keyClicks(E, "12a-3");
    EXPECT_EQ(E->text(), "123");
    for (const char* Refused : { " ", ".", "+", "\xEF\xBC\x91" /* full-width 1 */ }) {
        // Key code 0 with only text shows that the filter goes by the text: space, dot, plus and
        // the full-width digit are all refused.
        QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(Refused));
        QApplication::sendEvent(E, &Press);
    }
    QTest::keyClick(E, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(E->text(), "123");

    // Editing keys still work: Backspace drops the 3, then Home and Delete drop the 1, leaving
    // "2".
    QTest::keyClick(E, Qt::Key_Backspace);
    EXPECT_EQ(E->text(), "12");
    QTest::keyClick(E, Qt::Key_Home);
    QTest::keyClick(E, Qt::Key_Delete);
    EXPECT_EQ(E->text(), "2");

    // Ctrl+V types a control character and is refused; Shift+Insert and the
    // context menu's paste are not typing.
    QApplication::clipboard()->setText("x9");
    QTest::keyClick(E, Qt::Key_End);
    QTest::keyClick(E, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(E->text(), "2");
    QTest::keyClick(E, Qt::Key_Insert, Qt::ShiftModifier);
    // Shift+Insert pastes "x9" unfiltered at the end: "2" becomes "2x9".
    EXPECT_EQ(E->text(), "2x9");

    // So are Ctrl+A, Ctrl+Z and Ctrl+X: nothing is selected, undone or cut.
    QTest::keyClick(E, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(E, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(E->text(), "2x9");
    EXPECT_FALSE(E->hasSelectedText());

    // Text committed by an input method keeps its digits only.
    QInputMethodEvent Commit;
    Commit.setCommitString("4a5");
    // Only the digits of "4a5" are kept, appended at the caret: "2x945".
    QApplication::sendEvent(E, &Commit);
    EXPECT_EQ(E->text(), "2x945");
}

TEST(KqEditEx, WithoutNumOnlyEverythingIsTyped)
{
    Sub1Window S;
    ShowActive(&S.W);
    S.eURL->setFocus();
    // Without NumOnly every character stays, and Return only moves the focus, leaving the text as
    // typed.
    QTest::keyClicks(S.eURL, "a-1 .");
    QTest::keyClick(S.eURL, Qt::Key_Return);
    EXPECT_EQ(S.eURL->text(), "a-1 .");
    S.eURL->setFocus();
    QTest::keyClick(S.eURL, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects all here, unlike in the NumOnly field.
    EXPECT_TRUE(S.eURL->hasSelectedText());
}
