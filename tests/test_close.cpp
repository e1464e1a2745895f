// The program's end on a slow disk: closing the main window while a save is
// still waited for ends the program once its saves are done, and a start of
// monitoring clicked while the close waits keeps the window open.
#include "client/main.h"
#include "client/programblock.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/inifiles.h"
#include "platform/shell.h"
#include "platform/sjis.h"
#include "support/disk.h"
#include "support/helpers.h"
#include "support/window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class ProgramEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Local = new TLocalSite; }
    static void TearDownTestSuite()
    {
        delete Local;
        Local = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        OldDir = QDir::currentPath();
        QDir::setCurrent(Dir.path());
        Local->Reset();
        TRegIniFile("Software\\quorvel\\tarnwick").WriteString("setting", "agree", "1");
        SetShellOpenHandler([](const std::string&) {});
        MessageBoxHooks::Reset();
        MessageBoxHooks::SetOnShow([this](QMessageBox* Box) {
            Shown.push_back(Box->text());
            QTimer::singleShot(0, Box, &QMessageBox::accept);
        });
    }
    void TearDown() override
    {
        MessageBoxHooks::Reset();
        SetShellOpenHandler(nullptr);
        QDir::setCurrent(OldDir);
    }

    static TLocalSite* Local;
    QTemporaryDir Dir;
    QString OldDir;
    QStringList Shown;
};
TLocalSite* ProgramEnd::Local = nullptr;

// "新規追加", an address and an amount, OK; while the editor's save waits on
// the disk, the editor's window is closed and then the main window. The
// application's main loop ends once the disk lets both saves through, though
// the editor's command starts one more wait on its way out.
TEST_F(ProgramEnd, ClosingWhileTheEditorsSaveWaitsEndsTheProgramOnceTheSavesAreDone)
{
    TTestDisk Disk;
    Disk.Held = true;
    const std::string Address = Local->AuctionUrl("/item/b1234");
    QElapsedTimer Clock;
    Clock.start();
    qint64 ReleasedAt = -1;
    bool Hung = false;
    bool MainClosed = false;
    std::atomic<bool> SaveSeen { false };
    int Result = RunProgramBlock(Local->Config(),
        ("EX_TarnwickCloseTest_" + QUuid::createUuid().toString(QUuid::Id128)).toStdString().c_str(),
        [&](TfrmMain* Main) {
            // A program that never ends is stopped here, and the test fails.
            QTimer::singleShot(60000, [&Hung] {
                Hung = true;
                QCoreApplication::exit(1);
            });
            QTimer::singleShot(0, Main, [&, Main] {
                // Posted before the click, so it runs in the editor's modal
                // loop, the editor shown.
                QTimer::singleShot(0, frmSub1, [&] {
                    EXPECT_TRUE(frmSub1->isVisible());
                    frmSub1->eURL->setText(SjisToQ(Address));
                    frmSub1->eKINGAKU->setText(QStringLiteral("1500"));
                    frmSub1->bOK->click();
                });
                Main->bAdd->click();
            });
            // Once the editor's save has reached the disk, where it is held:
            // the editor's close box, then the main window's, and then the
            // disk goes on. The disk tells from the writer's thread.
            Disk.Look = [&, Main] {
                if (!SaveSeen.exchange(true))
                    QMetaObject::invokeMethod(qApp, [&, Main] {
                        QTimer::singleShot(100, [] { frmSub1->close(); });
                        QTimer::singleShot(400, [&, Main] {
                            MainClosed = true;
                            Main->close();
                        });
                        QTimer::singleShot(700, [&] {
                            ReleasedAt = Clock.elapsed();
                            Disk.Held = false;
                        });
                    });
            };
        });
    const qint64 EndedAt = Clock.elapsed();
    Disk.Held = false;
    EXPECT_FALSE(Hung);
    EXPECT_EQ(Result, 0);
    EXPECT_TRUE(MainClosed);
    ASSERT_GE(ReleasedAt, 0);
    // Not before the saves were let through, and at most a busy machine's
    // moment after.
    EXPECT_GE(EndedAt, ReleasedAt);
    EXPECT_LT(EndedAt - ReleasedAt, 10000);
    EXPECT_EQ(Shown,
        QStringList(
            { QStringLiteral("確認のためオークションページを表示します."), QStringLiteral("追加しました") }));
    const std::string List = ReadFile("item.lst");
    EXPECT_NE(List.find("\"2026/"), std::string::npos) << List;
    EXPECT_NE(List.find("\"1500\",\"\",\"" + Address + "\"\r\n"), std::string::npos) << List;
}

class CloseWhileSaving : public TWindowTest { };

// The close waits for its save; monitoring started meanwhile keeps the window
// open, and monitoring goes on.
TEST_F(CloseWhileSaving, AStartOfMonitoringClickedWhileTheCloseWaitsKeepsTheWindowOpen)
{
    TfrmMain& W = Main();
    W.show();
    const int R = W.AddRow();
    W.SetRowValue(R, 0, "later");
    W.SetRowValue(R, 1, "2099/01/01");
    W.SetRowValue(R, 2, "12:00:00");
    W.SetRowValue(R, 3, "1000");
    W.SetRowValue(R, 5, Site().AuctionUrl("/item/b1"));
    W.eID->setText(QString::fromStdString(Site().UserID()));
    W.ePassword->setText(QString::fromStdString(Site().Password()));

    TTestDisk Disk;
    Disk.Held = true;
    QTimer::singleShot(200, W.b1, &QPushButton::click);
    QTimer::singleShot(500, [&Disk] { Disk.Held = false; });
    EXPECT_FALSE(W.close());
    EXPECT_TRUE(W.isVisible());
    EXPECT_TRUE(W.Monitoring());
    EXPECT_FALSE(W.bEND->isEnabled());
    EXPECT_NE(ReadFile("item.lst").find("\"later\""), std::string::npos);

    // Monitoring goes on, and the window closes once it has been stopped.
    Pump(300);
    EXPECT_TRUE(W.Monitoring());
    W.b2->click();
    ASSERT_TRUE(PumpUntil([&W] { return !W.Monitoring(); }));
    EXPECT_TRUE(W.close());
}

} // namespace
