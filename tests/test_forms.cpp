/*
 * Tests the Qt-backed application layer: message boxes, exception reports, the application-wide
 * message hook, the tick counter and terminate handling. MessageBoxHooks is used in two ways.
 * Queued answers stand in for a box that is never shown and are logged. An on-show callback sees
 * each real box, records it with Inspect and dismisses it so the modal call can return. The
 * fixture sets the application title before each test and removes the hooks and message handler
 * afterwards, so nothing set by one test reaches the next.
 */
#include "platform/forms.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "support/helpers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class Forms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts each test from a fresh hook state, before the title is set.
        MessageBoxHooks::Reset();
        // This title is the caption the tests expect from ShowMessage, from exception reports and
        // from mtCustom dialogs; the double blank is part of it.
        Application().SetTitle(S("Tarnwick  for Yahoo!オークション"));
    }
    void TearDown() override
    {
        MessageBoxHooks::Reset();
        // A null handler removes the message hook, as MessageHookSeesEventsAndCanSwallowThem
        // checks, so later tests get their key events unfiltered.
        Application().SetOnMessage(nullptr);
    }
};

// What a real box looked like when it came up.
struct TSeen {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QString Default;
};

// Snapshots a live box from inside the on-show callback, before the box is dismissed; Default
// stays empty when the box has no default button.
TSeen Inspect(QMessageBox* Box)
{
    TSeen R;
    R.Title = Box->windowTitle();
    R.Text = Box->text();
    R.Icon = Box->icon();
    for (QAbstractButton* B : Box->buttons())
        R.Buttons << B->text();
    // Sorted so the comparison does not depend on the order in which the box lays out its buttons;
    // expectations are sorted the same way.
    R.Buttons.sort();
    if (Box->defaultButton())
        R.Default = Box->defaultButton()->text();
    return R;
}

} // namespace

// Two queued answers serve the two exception reports, so neither opens a real modal box. The third
// timer only runs if the loop survives both throws.
TEST_F(Forms, ExceptionFromAnyHandlerIsReportedAndTheLoopGoesOn)
{
    MessageBoxHooks::SetNextAnswer(mrOk);
    MessageBoxHooks::SetNextAnswer(mrOk);
    bool After = false;
    QTimer::singleShot(0, [] { throw EConvertError(S("'x' は日付ではありません")); });
    QTimer::singleShot(0, [] { throw std::runtime_error("plain"); });
    QTimer::singleShot(0, [&After] { After = true; });
    // Waits at most 20 rounds of 5 ms, about 100 ms; qWait pumps events, which lets the zero-delay
    // timers fire in order.
    for (int I = 0; I < 20 && !After; ++I)
        QTest::qWait(5);

    EXPECT_TRUE(After);
    ASSERT_EQ(MessageBoxHooks::Log().size(), 2u);
    // The report's caption is the application title; the second entry checks that a
    // std::exception's what() text is reported too.
    EXPECT_EQ(MessageBoxHooks::Log()[0].Caption, Application().Title());
    EXPECT_EQ(MessageBoxHooks::Log()[0].Text, S("'x' は日付ではありません"));
    EXPECT_EQ(MessageBoxHooks::Log()[1].Text, "plain");
}

TEST_F(Forms, ExceptionReportIsAStopBoxWithTheTitle)
{
    TSeen Seen;
    // Return closes the modal box from inside its show callback; without it, ShowException would
    // block the test.
    MessageBoxHooks::SetOnShow([&Seen](QMessageBox* Box) {
        Seen = Inspect(Box);
        QTest::keyClick(Box, Qt::Key_Return);
    });
    Application().ShowException(Exception(S("エラーです")));
    EXPECT_EQ(Seen.Title, QString::fromUtf8("Tarnwick  for Yahoo!オークション"));
    EXPECT_EQ(Seen.Text, QString::fromUtf8("エラーです"));
    // An exception report is a Critical (stop) box with a single OK button.
    EXPECT_EQ(Seen.Icon, QMessageBox::Critical);
    EXPECT_EQ(Seen.Buttons, QStringList { "OK" });
}

TEST_F(Forms, ShowMessageHasTitleTextAndOneOk)
{
    TSeen Seen;
    MessageBoxHooks::SetOnShow([&Seen](QMessageBox* Box) {
        Seen = Inspect(Box);
        QTest::keyClick(Box, Qt::Key_Return);
    });
    ShowMessage(S("入札予約がありません"));
    EXPECT_EQ(Seen.Title, QString::fromUtf8("Tarnwick  for Yahoo!オークション"));
    EXPECT_EQ(Seen.Text, QString::fromUtf8("入札予約がありません"));
    EXPECT_EQ(Seen.Buttons, QStringList { "OK" });
    EXPECT_EQ(Seen.Default, "OK");
}

// mtCustom has no caption of its own, so it falls back to the application title and shows no icon.
TEST_F(Forms, MessageDlgCaptionAndIconByType)
{
    struct Case {
        TMsgDlgType Type;
        const char* Caption;
        QMessageBox::Icon Icon;
    } Cases[] = {
        { mtWarning, "警告", QMessageBox::Warning },
        { mtError, "エラー", QMessageBox::Critical },
        { mtInformation, "情報", QMessageBox::Information },
        { mtConfirmation, "確認", QMessageBox::Question },
        { mtCustom, "Tarnwick  for Yahoo!オークション", QMessageBox::NoIcon },
    };
    for (const Case& C : Cases) {
        TSeen Seen;
        // The hook is set again on each pass because the lambda captures this pass's Seen.
        MessageBoxHooks::SetOnShow([&Seen](QMessageBox* Box) {
            Seen = Inspect(Box);
            QTest::keyClick(Box, Qt::Key_Return);
        });
        MessageDlg("x", C.Type, mbOK);
        EXPECT_EQ(Seen.Title, QString::fromUtf8(C.Caption)) << C.Caption;
        EXPECT_EQ(Seen.Icon, C.Icon) << C.Caption;
    }
}

TEST_F(Forms, MessageDlgButtonsDefaultEscapeAndCloseBox)
{
    enum Action { Enter, Escape, Close, KeyN };
    struct Case {
        const char* Name;
        TMsgDlgButtons Buttons;
        Action Act;
        int Result;
        QStringList Captions;
        const char* Default;
    };
    // Yes and No carry & accelerators, so the N key picks No; Cancel has none.
    const QString Yes = QString::fromUtf8("はい(&Y)"), No = QString::fromUtf8("いいえ(&N)"),
                  Cancel = QString::fromUtf8("キャンセル");
    // Escape gives No when there is no Cancel button and Cancel when there is one. Escape on a
    // lone OK gives Ok. Closing the box gives Cancel even without a Cancel button. Yes or OK is
    // always the default.
    const Case Cases[] = {
        { "yes/no enter", mbYes | mbNo, Enter, mrYes, { No, Yes }, "はい(&Y)" },
        { "yes/no escape", mbYes | mbNo, Escape, mrNo, { No, Yes }, "はい(&Y)" },
        { "yes/no close box", mbYes | mbNo, Close, mrCancel, { No, Yes }, "はい(&Y)" },
        { "yes/no key N", mbYes | mbNo, KeyN, mrNo, { No, Yes }, "はい(&Y)" },
        { "yes/no/cancel escape", mbYes | mbNo | mbCancel, Escape, mrCancel, { No, Yes, Cancel },
            "はい(&Y)" },
        { "ok/cancel enter", mbOK | mbCancel, Enter, mrOk, { "OK", Cancel }, "OK" },
        { "ok escape", mbOK, Escape, mrOk, { "OK" }, "OK" },
        { "ok close box", mbOK, Close, mrCancel, { "OK" }, "OK" },
    };
    for (const Case& C : Cases) {
        TSeen Seen;
        // C is captured by reference; this is valid because MessageDlg returns within the same
        // pass.
        MessageBoxHooks::SetOnShow([&Seen, &C](QMessageBox* Box) {
            Seen = Inspect(Box);
            switch (C.Act) {
            case Enter:
                QTest::keyClick(Box, Qt::Key_Return);
                break;
            case Escape:
                QTest::keyClick(Box, Qt::Key_Escape);
                break;
            case Close:
                Box->close();
                break;
            case KeyN:
                QTest::keyClick(Box, Qt::Key_N);
                break;
            }
        });
        QStringList Expected = C.Captions;
        Expected.sort();
        EXPECT_EQ(MessageDlg("q", mtConfirmation, C.Buttons), C.Result) << C.Name;
        EXPECT_EQ(Seen.Buttons, Expected) << C.Name;
        EXPECT_EQ(Seen.Default, QString::fromUtf8(C.Default)) << C.Name;
    }
}

// Queued answers are used first-in first-out, mrNo then mrYes, and no box appears for either.
TEST_F(Forms, NextAnswerAnswersWithoutABoxAndIsLogged)
{
    bool Shown = false;
    MessageBoxHooks::SetOnShow([&Shown](QMessageBox* Box) {
        Shown = true;
        // Closing the real box makes the third call return mrCancel, matching "yes/no close box"
        // above.
        Box->close();
    });
    MessageBoxHooks::SetNextAnswer(mrNo);
    MessageBoxHooks::SetNextAnswer(mrYes);
    EXPECT_EQ(MessageDlg(S("同意しますか？"), mtWarning, mbYes | mbNo), mrNo);
    EXPECT_EQ(MessageDlg("second", mtWarning, mbYes | mbNo), mrYes);
    EXPECT_FALSE(Shown);
    // Used up: the next box is a real one again.
    EXPECT_EQ(MessageDlg("third", mtWarning, mbYes | mbNo), mrCancel);
    EXPECT_TRUE(Shown);

    // Both queued answers and real boxes are logged: three entries. mtWarning's caption is the one
    // logged.
    ASSERT_EQ(MessageBoxHooks::Log().size(), 3u);
    EXPECT_EQ(MessageBoxHooks::Log()[0].Caption, S("警告"));
    EXPECT_EQ(MessageBoxHooks::Log()[0].Text, S("同意しますか？"));
    EXPECT_EQ(MessageBoxHooks::Log()[2].Text, "third");
}

TEST_F(Forms, MessageHookSeesEventsAndCanSwallowThem)
{
    QLineEdit Edit;
    Edit.show();
    Edit.setFocus();
    int Seen = 0;
    // Returning true swallows the event. Only key presses on Edit are counted or swallowed; every
    // other event passes.
    Application().SetOnMessage([&Seen, &Edit](QObject* Receiver, QEvent* Event) {
        if (Receiver != &Edit || Event->type() != QEvent::KeyPress)
            return false;
        ++Seen;
        return static_cast<QKeyEvent*>(Event)->key() == Qt::Key_X;
    });
    // All three presses reach the hook, but x is swallowed: the text becomes "ab" and Seen becomes
    // 3.
    QTest::keyClicks(&Edit, "axb");
    EXPECT_EQ(Edit.text(), "ab");
    EXPECT_EQ(Seen, 3);

    // A replaced handler is the only one called; an empty one removes it.
    int Second = 0;
    Application().SetOnMessage([&Second](QObject*, QEvent* Event) {
        // The bool adds 1 for each key press.
        Second += Event->type() == QEvent::KeyPress;
        return false;
    });
    QTest::keyClicks(&Edit, "x");
    EXPECT_EQ(Edit.text(), "abx");
    // Seen is unchanged, so the first handler was replaced rather than chained.
    EXPECT_EQ(Seen, 3);
    EXPECT_EQ(Second, 1);
    Application().SetOnMessage(nullptr);
    QTest::keyClicks(&Edit, "x");
    EXPECT_EQ(Second, 1);
}

TEST_F(Forms, ExceptionFromTheMessageHookIsReported)
{
    QLineEdit Edit;
    // The throw is turned into a reported box instead of escaping keyClick; the queued answer
    // keeps that box from blocking.
    Application().SetOnMessage([&Edit](QObject* Receiver, QEvent* Event) -> bool {
        if (Receiver == &Edit && Event->type() == QEvent::KeyPress)
            throw Exception("hook");
        return false;
    });
    MessageBoxHooks::SetNextAnswer(mrOk);
    QTest::keyClick(&Edit, Qt::Key_A);
    ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
    EXPECT_EQ(MessageBoxHooks::Log()[0].Text, "hook");
}

TEST_F(Forms, BoxesAreRecordedOnlyWhileRecordingIsOn)
{
    // Off, as in the running program: no box's text is kept.
    MessageBoxHooks::SetRecording(false);
    MessageBoxHooks::SetNextAnswer(mrOk);
    ShowMessage("not kept");
    MessageBoxHooks::SetRecording(true);
    // Nothing was logged while recording was off, even though the box was still answered.
    EXPECT_TRUE(MessageBoxHooks::Log().empty());
    MessageBoxHooks::SetNextAnswer(mrOk);
    ShowMessage("kept");
    ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
    EXPECT_EQ(MessageBoxHooks::Log()[0].Text, "kept");
}

TEST_F(Forms, TickCountAdvancesWithSleep)
{
    const std::uint32_t Start = GetTickCount();
    Sleep(20);
    // The difference is taken as uint32, so a counter that wraps between the two reads still
    // yields the elapsed milliseconds.
    EXPECT_GE(static_cast<std::uint32_t>(GetTickCount() - Start), 20u);
}

TEST_F(Forms, TerminateBeforeExecEndsTheLaterExecAtOnce)
{
    // Terminate before any loop runs; ProcessMessages must keep the request pending.
    Application().Terminate();
    // Pumping before the loop starts must not lose the request.
    Application().ProcessMessages();
    EXPECT_TRUE(Application().Terminated());

    bool Ran = false;
    // The 3-second guard only fires if exec does not return at once; its quit keeps a failure from
    // hanging the test.
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [&Ran] {
        Ran = true;
        QCoreApplication::quit();
    });
    Guard.start(3000);
    // Returns at once because of the pending terminate, so Ran stays false.
    QCoreApplication::exec();
    EXPECT_FALSE(Ran);
    // A modal box started afterwards ends at once too, answering Cancel.
    EXPECT_EQ(MessageDlg("after", mtConfirmation, mbYes | mbNo), mrCancel);
    EXPECT_FALSE(Ran);

    // Withdrawn: the next loop runs until it is ended.
    Application().ClearTerminate();
    EXPECT_FALSE(Application().Terminated());
    Guard.start(50);
    QCoreApplication::exec();
    EXPECT_TRUE(Ran);
}

TEST_F(Forms, TerminateInsideALoopEndsIt)
{
    // The zero-delay timer terminates from inside the running loop, well before the 3-second
    // guard.
    QTimer::singleShot(0, [] { Application().Terminate(); });
    bool Ran = false;
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, [&Ran] {
        Ran = true;
        QCoreApplication::quit();
    });
    Guard.start(3000);
    QCoreApplication::exec();
    EXPECT_FALSE(Ran);
    // Cleared so the flag cannot end a later test's loop.
    Application().ClearTerminate();
}
