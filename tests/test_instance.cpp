#include "platform/instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A name of its own per test, so no test meets the real tool or another test.
std::string UniqueName()
{
    return "EX_TarnwickTest_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

// Two windows; the second is active until the first is brought to the front.
struct Windows {
    QWidget First, Other;
    Windows()
    {
        First.show();
        Other.show();
        QApplication::setActiveWindow(&Other);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Other));
    }
};

int RunHelper(const char* Mode, const std::string& Name)
{
    // The loop runs meanwhile: a running copy of this process answers.
    QProcess P;
    P.start(INSTANCE_HELPER, { Mode, QString::fromStdString(Name) });
    EXPECT_TRUE(QTest::qWaitFor([&P] { return P.state() == QProcess::NotRunning; }, 10000));
    return P.exitCode();
}

} // namespace

TEST(SingleInstance, SecondStartFailsAndBringsTheFirstWindowToTheFront)
{
    const std::string Name = UniqueName();
    Windows W;
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Start());
    First.SetWindow(&W.First);

    TSingleInstance Second(Name);
    EXPECT_FALSE(Second.Start());
    EXPECT_TRUE(QTest::qWaitFor([&W] { return W.First.isActiveWindow(); }, 3000));
    EXPECT_FALSE(W.First.isMinimized());

    // Another name, or another start once the first has ended, is free.
    TSingleInstance OtherName(UniqueName());
    EXPECT_TRUE(OtherName.Start());
}

TEST(SingleInstance, FreeAgainOnceTheFirstCopyHasEnded)
{
    const std::string Name = UniqueName();
    {
        TSingleInstance First(Name);
        ASSERT_TRUE(First.Start());
    }
    TSingleInstance Again(Name);
    EXPECT_TRUE(Again.Start());
    TSingleInstance Third(Name);
    EXPECT_FALSE(Third.Start());
}

TEST(SingleInstance, NoWindowRegisteredStillRefusesTheSecondCopy)
{
    const std::string Name = UniqueName();
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Start());
    TSingleInstance Second(Name);
    EXPECT_FALSE(Second.Start());

    // The request that found no window to raise left the first copy serving:
    // once its window is known, the next start brings it to the front.
    Windows W;
    First.SetWindow(&W.First);
    TSingleInstance Third(Name);
    EXPECT_FALSE(Third.Start());
    EXPECT_TRUE(QTest::qWaitFor([&W] { return W.First.isActiveWindow(); }, 3000));
}

TEST(SingleInstance, SecondProcess)
{
    const std::string Name = UniqueName();
    Windows W;
    TSingleInstance First(Name);
    ASSERT_TRUE(First.Start());
    First.SetWindow(&W.First);

    EXPECT_EQ(RunHelper("start", Name), 1);
    EXPECT_TRUE(QTest::qWaitFor([&W] { return W.First.isActiveWindow(); }, 3000));
}

TEST(SingleInstance, LockOfACrashedCopyIsStale)
{
    const std::string Name = UniqueName();
    QProcess Holder;
    Holder.start(INSTANCE_HELPER, { "hold", QString::fromStdString(Name) });
    ASSERT_TRUE(Holder.waitForReadyRead(10000));
    ASSERT_EQ(Holder.readAll().trimmed(), "ready");
    {
        TSingleInstance WhileRunning(Name);
        EXPECT_FALSE(WhileRunning.Start());
    }

    ::kill(static_cast<pid_t>(Holder.processId()), SIGKILL); // no clean-up runs
    ASSERT_TRUE(Holder.waitForFinished(10000));

    Windows W;
    TSingleInstance After(Name);
    ASSERT_TRUE(After.Start());
    After.SetWindow(&W.First);
    // The socket left behind was replaced: a later copy reaches this one.
    EXPECT_EQ(RunHelper("start", Name), 1);
    EXPECT_TRUE(QTest::qWaitFor([&W] { return W.First.isActiveWindow(); }, 3000));
}

TEST(SingleInstance, AStartWhileTheRunningCopyIsEndingWaitsForItAndThenRuns)
{
    const std::string Name = UniqueName();
    Windows W;
    auto First = std::make_unique<TSingleInstance>(Name);
    ASSERT_TRUE(First->Start());
    First->SetWindow(&W.First);
    First->Ending(); // its window has closed; its saves are still under way
    auto* Server = First->findChild<QLocalServer*>();
    ASSERT_NE(Server, nullptr);
    QSignalSpy Asked(Server, &QLocalServer::newConnection);

    QProcess Second;
    Second.start(INSTANCE_HELPER, { "start", QString::fromStdString(Name) });
    ASSERT_TRUE(Asked.wait(10000));
    // Told that the first copy ends, the second waits for it: it neither
    // ends nor raises the closed window.
    QTest::qWait(300);
    EXPECT_EQ(Second.state(), QProcess::Running);
    EXPECT_FALSE(W.First.isActiveWindow());

    First.reset(); // the first copy has ended
    ASSERT_TRUE(Second.waitForFinished(10000));
    EXPECT_EQ(Second.exitCode(), 0); // it runs as the only copy
}
