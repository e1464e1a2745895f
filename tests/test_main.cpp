// The main window's lifecycle: layout and focus order, the consent question,
// a failing creation step, the orderly close, and a second start.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "platform/filewriter.h"
#include "platform/forms.h"
#include "platform/instance.h"
#include "platform/webbrowser.h"
#include "support/disk.h"
#include "support/helpers.h"
#include "support/main_window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>
#include <sys/resource.h>

using namespace fixture;

namespace {

class MainWindow : public MainWindowTest { };

TEST_F(MainWindow, ConsentQuestion)
{
    // How the question is answered, and what the next start then does.
    enum TAction { ClickYes, PressEnter, PressEscape, CloseBox };
    struct Case {
        const char* Name;
        TAction Action;
        bool Ends;
        const char* Stored;
    } Cases[] = {
        { "Yes", ClickYes, false, "1" },
        { "close box", CloseBox, false, "1" },
        { "Enter (No is focused)", PressEnter, true, "<absent>" },
        { "Escape", PressEscape, true, "<absent>" },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Store().clear();
        Store().sync();
        MessageBoxHooks::Reset();
        QString Focused;
        MessageBoxHooks::SetOnShow([&](QMessageBox* Box) {
            // Keys go where the focus is once the box is the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(Box));
            if (QWidget* F = QApplication::focusWidget())
                Focused = F->property("text").toString();
            switch (C.Action) {
            case ClickYes:
                for (QAbstractButton* B : Box->buttons())
                    if (B->text() == QStringLiteral("はい(&Y)"))
                        B->click();
                break;
            case PressEnter:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                break;
            case PressEscape:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                break;
            case CloseBox:
                Box->close();
                break;
            }
        });
        Window = std::make_unique<TfrmMain>(Site());
        EXPECT_EQ(Focused, QStringLiteral("いいえ(&N)"));
        ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
        EXPECT_EQ(MessageBoxHooks::Log()[0].Caption, S("警告"));
        EXPECT_EQ(MessageBoxHooks::Log()[0].Text,
            S("【警告！】当ソフトウエアの起動前に必ず添付の規約に同意してください.") + "\r\r"
                + S("同意しますか？"));
        EXPECT_EQ(TakeTerminateRequest(), C.Ends);
        EXPECT_EQ(Consent(), QString::fromUtf8(C.Stored));
        Window.reset();
        // A refusal writes nothing at all.
        if (C.Ends) {
            EXPECT_EQ(QDir().entryList(QDir::Files).size(), 0);
        }

        // The next start asks again only when no consent was given.
        MessageBoxHooks::Reset();
        MessageBoxHooks::SetNextAnswer(mrYes);
        Window = std::make_unique<TfrmMain>(Site());
        EXPECT_EQ(MessageBoxHooks::Log().size(), C.Ends ? 1u : 0u);
        Window.reset();
    }
}

TEST_F(MainWindow, AnyStoredConsentCountsAndNoQuestionIsAsked)
{
    SetConsent("0");
    Window = std::make_unique<TfrmMain>(Site());
    EXPECT_TRUE(MessageBoxHooks::Log().empty());
    EXPECT_EQ(Consent(), QStringLiteral("0"));
}

TEST_F(MainWindow, LayoutAndFocusOrder)
{
    TfrmMain& W = Start();
    EXPECT_EQ(W.size(), QSize(867, 637));
    EXPECT_EQ(W.windowTitle(), QStringLiteral("Tarnwick  for Yahoo!オークション"));

    const struct {
        const char* Name;
        QString Caption;
    } Captions[] = {
        { "bVAdd", QStringLiteral("表示中ページを追加") },
        { "Label1", QStringLiteral("ブラウザ速度") },
        { "bIdou", QStringLiteral("移動") },
        { "Label14", QStringLiteral("入札予約一覧") },
        { "bAdd", QStringLiteral("新規追加") },
        { "bEdit", QStringLiteral("修正") },
        { "bDelete", QStringLiteral("削除") },
        { "bView", QStringLiteral("オークションページを見る") },
        { "Label2", QStringLiteral("Yahoo!アカウント設定") },
        { "Label7", QStringLiteral("Yahoo! JAPAN ID:") },
        { "Label8", QStringLiteral("パスワード:") },
        { "b1", QStringLiteral("監視開始") },
        { "b2", QStringLiteral("中断") },
        { "bEND", QStringLiteral("終了(&X)") },
    };
    for (const auto& C : Captions) {
        auto* Widget = W.findChild<QWidget*>(QLatin1String(C.Name));
        ASSERT_NE(Widget, nullptr) << C.Name;
        EXPECT_EQ(Widget->property("text").toString(), C.Caption) << C.Name;
    }
    for (QToolButton* B : W.findChildren<QToolButton*>()) {
        EXPECT_TRUE(B->autoRaise()) << B->objectName().toStdString();
        EXPECT_EQ(B->focusPolicy(), Qt::NoFocus) << B->objectName().toStdString();
    }
    for (QToolButton* B : { W.SpeedButton1, W.bNxt, W.bStop, W.bReload })
        EXPECT_FALSE(B->icon().isNull());
    QStringList Speeds;
    for (int I = 0; I < W.cboBrowserSpeed->count(); ++I)
        Speeds << W.cboBrowserSpeed->itemText(I);
    EXPECT_EQ(Speeds, QStringList({ QStringLiteral("速"), QStringLiteral("中"), QStringLiteral("遅") }));
    EXPECT_EQ(W.ePassword->echoMode(), QLineEdit::Password);
    for (TKqEditEx* E : { W.eID, W.ePassword })
        EXPECT_FALSE(E->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(W.Panel6->height(), 59);
    EXPECT_EQ(W.Panel3->height(), 211);
    EXPECT_EQ(W.Panel4->height(), 30);
    EXPECT_EQ(W.TimerTimeout->interval(), 60000);
    EXPECT_FALSE(W.TimerTimeout->isActive());
    EXPECT_EQ(W.Timer1->interval(), 1);

    // The idle look of Dsp_form.
    EXPECT_TRUE(W.b1->isEnabled());
    EXPECT_FALSE(W.b2->isEnabled());
    EXPECT_TRUE(W.bEND->isEnabled());
    EXPECT_EQ(W.Kingaku, "0");
    EXPECT_EQ(W.cboBrowserSpeed->currentIndex(), 0);

    // Tab walks eURL, the list, b1 (b2 is disabled when idle), eID,
    // ePassword and back to eURL: nothing else takes the focus.
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    W.eURL->setFocus();
    QStringList Walk;
    for (int I = 0; I < 6; ++I) {
        Walk << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(Walk, QStringList({ "eURL", "LvItemitiran", "b1", "eID", "ePassword", "eURL" }));
}

TEST_F(MainWindow, StartAndStopButtonsPressOnEnterAndLookDisabledWhenDisabled)
{
    TfrmMain& W = Start();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    EXPECT_TRUE(HasRed(W.b1->grab().toImage()));

    // Enter on b1 starts the run's checks: an empty list is refused.
    MessageBoxHooks::SetNextAnswer(mrOk);
    W.b1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(W.b1, Qt::Key_Return);
    ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);

    // While monitoring runs b1 is disabled and drawn so, and Enter on b2 stops.
    W.ShowMonitorState(true);
    EXPECT_FALSE(HasRed(W.b1->grab().toImage()));
    W.b2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(W.b2, Qt::Key_Return);
    EXPECT_TRUE(W.StopFlag);
    W.ShowMonitorState(false);
}

TEST_F(MainWindow, WithoutADisplayTheProgramSaysSoAndEnds)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        Env.remove(QLatin1String(Name));
    QProcess P;
    P.setProcessEnvironment(Env);
    P.setWorkingDirectory(Dir.path());
    P.start(QStringLiteral(TARNWICK_BUILD_DIR "/src/tarnwick"), QStringList());
    ASSERT_TRUE(P.waitForFinished(10000));
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), 1);
    EXPECT_EQ(P.readAllStandardError(),
        "tarnwick: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop "
        "session.\n");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(MainWindow, Timer1TicksOnceTheLoopRuns)
{
    TfrmMain& W = Start();
    int Ticks = 0;
    QObject::connect(W.Timer1, &QTimer::timeout, [&Ticks] { ++Ticks; });
    EXPECT_TRUE(W.Timer1->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&Ticks] { return Ticks >= 1; }, 3000));
}

TEST_F(MainWindow, FailingCreationStepSkipsTheRest)
{
    // A list file that exists but cannot be read: the error is shown, the
    // settings are not read and the consent question is not asked.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("item.lst")));
    WriteFile(QStringLiteral("env.ini"), "[ENV]\r\nID=someone\r\n");
    Application().SetTitle(S("Tarnwick  for Yahoo!オークション"));
    MessageBoxHooks::SetNextAnswer(mrOk);
    Window = std::make_unique<TfrmMain>(Site());
    ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
    EXPECT_EQ(MessageBoxHooks::Log()[0].Caption, S("Tarnwick  for Yahoo!オークション"));
    EXPECT_TRUE(Window->eID->text().isEmpty());
    EXPECT_EQ(Consent(), QStringLiteral("<absent>"));
    EXPECT_FALSE(TakeTerminateRequest());
}

TEST_F(MainWindow, CloseSavesListThenSettings)
{
    TfrmMain& W = Start();
    W.show();
    const int R = W.AddRow();
    W.SetRowValue(R, 0, "abc");
    W.eID->setText(QStringLiteral("user"));
    EXPECT_TRUE(W.close());
    EXPECT_EQ(ReadFile("item.lst"), "\"abc\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_NE(ReadFile("env.ini").find("ID=user"), std::string::npos);
    EXPECT_EQ(ReadFile("Qzinit").size(), 8u);
    EXPECT_TRUE(MessageBoxHooks::Log().empty());
}

TEST_F(MainWindow, CloseRefusedWhileMonitoring)
{
    TfrmMain& W = Start();
    W.show();
    W.ShowMonitorState(true);
    W.MonitorFlag = true;
    EXPECT_FALSE(W.bEND->isEnabled());
    EXPECT_FALSE(W.bDelete->isEnabled());
    EXPECT_EQ(W.LSyoriMsgTopLeft->text(), QStringLiteral("実行中"));
    EXPECT_FALSE(W.close());
    EXPECT_TRUE(W.isVisible());
    EXPECT_TRUE(MessageBoxHooks::Log().empty());
    EXPECT_EQ(ReadFile("item.lst"), "<missing>");

    // Once the run has ended the close goes through and saves.
    W.MonitorFlag = false;
    W.ShowMonitorState(false);
    EXPECT_TRUE(W.bDelete->isEnabled());
    W.bEND->click();
    EXPECT_FALSE(W.isVisible());
    EXPECT_EQ(ReadFile("item.lst"), "");
    EXPECT_NE(ReadFile("env.ini"), "<missing>");
}

TEST_F(MainWindow, FailedSaveKeepsOldFilesAndAbandonsTheClose)
{
    // The three files of an earlier run are in place; one of them cannot be
    // replaced (a directory stands in its place once the window has read
    // them). The files saved before it are new; it and the files after it
    // are as they were.
    struct TFile {
        const char* Name;
        std::string Old;
    };
    const TFile Files[] = {
        { "item.lst", "\"old\",\"2030/01/02\",\"10:00:00\",\"500\",\"\",\"http://x/\"\r\n" },
        { "env.ini", "[ENV]\r\nID=old\r\nSPEED=1\r\n" },
        { "Qzinit", std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8) },
    };
    struct Case {
        const char* Name;
        int Blocked; // of Files
        const char* Shown; // the file's name as the message gives it
    } Cases[] = {
        // The list fails: the settings and the password file are not written.
        { "list", 0, "item.lst" },
        // The settings fail after the list was written: the password file is
        // not touched.
        { "settings", 1, "./env.ini" },
        // The password file fails after the list and the settings.
        { "password file", 2, "Qzinit" },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        for (const TFile& F : Files)
            WriteFile(QString::fromLatin1(F.Name), F.Old);
        TfrmMain& W = Start();
        W.show();
        const QString Blocked = QString::fromLatin1(Files[C.Blocked].Name);
        ASSERT_TRUE(QFile::remove(Blocked) && QDir().mkdir(Blocked));
        W.SetRowValue(W.AddRow(), 0, "kept");
        W.eID->setText(QStringLiteral("user"));
        W.ePassword->setText(QStringLiteral("new password"));
        MessageBoxHooks::Reset();
        MessageBoxHooks::SetNextAnswer(mrOk);
        EXPECT_FALSE(W.close());
        EXPECT_TRUE(W.isVisible());
        ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
        // One way of reporting for every file: in Japanese, with the cause.
        const std::string Head = S("ファイル \"") + C.Shown + S("\" を作成できません。");
        const std::string& Text = MessageBoxHooks::Log()[0].Text;
        EXPECT_EQ(Text.substr(0, Head.size()), Head) << Text;
        EXPECT_GT(Text.size(), Head.size() + 5) << Text;
        for (int I = 0; I < 3; ++I) {
            SCOPED_TRACE(Files[I].Name);
            const QString Name = QString::fromLatin1(Files[I].Name);
            if (I == C.Blocked) {
                EXPECT_TRUE(QFileInfo(Name).isDir());
                EXPECT_TRUE(QDir(Name).isEmpty());
            } else if (I < C.Blocked) {
                EXPECT_NE(ReadFile(Name), Files[I].Old);
                EXPECT_NE(ReadFile(Name), "<missing>");
            } else {
                EXPECT_EQ(ReadFile(Name), Files[I].Old);
            }
        }
        Window.reset();
        QDir().rmdir(Blocked);
        for (const TFile& F : Files)
            QFile::remove(QString::fromLatin1(F.Name));
    }
}

// The close waits, in an event loop, for the save the monitor left under way
// on a slow disk (each sync 0.5 s), and then for its own: the newest rows
// are on disk when it returns.
TEST_F(MainWindow, CloseWaitsForASaveStillUnderWay)
{
    TfrmMain& W = Start();
    W.show();
    W.SetRowValue(W.AddRow(), 0, "first");
    TTestDisk Disk;
    Disk.SyncMs = 500;
    QElapsedTimer Since;
    Since.start();
    W.SaveListQuietly();
    ASSERT_FALSE(W.ListWriter().Idle());
    W.SetRowValue(W.AddRow(), 0, "second");
    bool LoopRan = false;
    QTimer::singleShot(100, [&LoopRan] { LoopRan = true; });
    EXPECT_TRUE(W.close());
    EXPECT_GE(Since.elapsed(), 950);
    EXPECT_TRUE(LoopRan); // the wait let the event loop run
    EXPECT_EQ(ReadFile("item.lst"),
        "\"first\",\"\",\"\",\"\",\"\",\"\"\r\n\"second\",\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_TRUE(MessageBoxHooks::Log().empty());
}

TEST_F(MainWindow, InterruptedListSaveLeavesThePreviousFileWhole)
{
    // A write that fails half-way (the file size limit, which binds root
    // too) must not leave a truncated list behind.
    const std::string Old = "\"old row\",\"2030/01/02\",\"10:00:00\",\"500\",\"\",\"http://x/\"\r\n";
    WriteFile("item.lst", Old);
    TfrmMain& W = Start();
    W.show();
    for (int I = 0; I < 50; ++I)
        W.SetRowValue(W.AddRow(), 0, "a much longer title that cannot fit under the limit");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit Saved {};
    getrlimit(RLIMIT_FSIZE, &Saved);
    rlimit Small = Saved;
    Small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &Small);
    MessageBoxHooks::SetNextAnswer(mrOk);
    const bool Closed = W.close();
    setrlimit(RLIMIT_FSIZE, &Saved);
    EXPECT_FALSE(Closed);
    EXPECT_EQ(ReadFile("item.lst"), Old);
    EXPECT_EQ(MessageBoxHooks::Log().size(), 1u);
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList({ "item.lst" })); // no temporary left over
}

TEST_F(MainWindow, SecondStartEndsQuietlyAndRaisesTheRunningCopy)
{
    // This process is the running copy; the tool started again (with the
    // same user and temporary directory) must end at once without output.
    // A temporary directory of this test keeps other programs' copies apart.
    const QByteArray OldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", Dir.path().toLocal8Bit());
    struct TRestore {
        QByteArray Value;
        ~TRestore() { Value.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", Value); }
    } Restore { OldTmp };
    TfrmMain& W = Start();
    TSingleInstance Instance("EX_Tarnwick");
    ASSERT_TRUE(Instance.Start());
    Instance.SetWindow(&W);
    W.show();
    W.SetRowValue(W.AddRow(), 0, "untouched");
    // Another window is in front until the second start.
    QWidget Other;
    Other.show();
    QApplication::setActiveWindow(&Other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));

    QProcess Second;
    Second.setWorkingDirectory(Dir.path());
    Second.start(QStringLiteral(TARNWICK_BUILD_DIR "/src/tarnwick"), QStringList());
    ASSERT_TRUE(Second.waitForStarted(5000));
    QElapsedTimer Clock;
    Clock.start();
    while (Second.state() != QProcess::NotRunning && Clock.elapsed() < 10000)
        QTest::qWait(10);
    ASSERT_EQ(Second.state(), QProcess::NotRunning);
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_EQ(Second.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&W] { return W.isActiveWindow(); }, 3000));
    EXPECT_TRUE(W.isVisible());
    EXPECT_EQ(W.LvItemitiran->topLevelItemCount(), 1);
    EXPECT_EQ(W.RowValue(0, 0), "untouched");
    // The second copy wrote nothing of its own.
    EXPECT_FALSE(QFile::exists("item.lst"));
    EXPECT_FALSE(QFile::exists("env.ini"));
}

} // namespace
