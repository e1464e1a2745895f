// The background writer of a file: saves leave the calling thread at once,
// the newest contents win over ones not yet begun, a failed save is tried
// again until it succeeds, and the writer's end writes what is left. The
// disk is played by the saves' sync seam: it stalls or refuses on demand.
#include "platform/filewriter.h"
#include "platform/savefile.h"
#include "support/disk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

void NeedApplication()
{
    static int Argc = 1;
    static char Name[] = "test_filewriter";
    static char* Argv[] = { Name, nullptr };
    static QCoreApplication App(Argc, Argv);
}

std::string ReadFile(const QString& Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly))
        return "<missing>";
    return F.readAll().toStdString();
}

class Writer : public ::testing::Test {
protected:
    void SetUp() override
    {
        NeedApplication();
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

    QTemporaryDir Dir;
    TTestDisk Disk;
};

TEST_F(Writer, SavesReturnAtOnceAndTheNewestContentsWin)
{
    TFileWriter W(Path("item.lst"));
    std::vector<quint64> Written;
    QObject::connect(
        &W, &TFileWriter::Written, &W, [&Written](quint64 Number, bool Ok, const QByteArray&, bool) {
            EXPECT_TRUE(Ok);
            Written.push_back(Number);
        });
    // The first save is under way on a disk that does not answer; two more
    // come meanwhile, and the caller is never held.
    Disk.Held = true;
    QElapsedTimer Caller;
    Caller.start();
    const quint64 A = W.Save("A");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Disk.FileSyncs == 1; }, 5000));
    W.Save("B");
    const quint64 C = W.Save("C");
    EXPECT_LT(Caller.elapsed(), 1000);
    EXPECT_FALSE(W.Idle());
    Disk.Held = false;

    std::string Error;
    EXPECT_TRUE(W.Wait(C, 10000, Error)) << Error;
    EXPECT_EQ(ReadFile(Path("item.lst")), "C");
    EXPECT_TRUE(W.Idle());
    // B, replaced before it began, was never written.
    EXPECT_EQ(Disk.FileSyncs, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(Written, (std::vector<quint64> { A, C }));
}

TEST_F(Writer, AFailedSaveIsTriedAgainUntilItSucceeds)
{
    TFileWriter W(Path("item.lst"));
    std::vector<std::pair<bool, bool>> Outcomes; // ok, waited
    QObject::connect(&W, &TFileWriter::Written, &W,
        [&Outcomes](quint64, bool Ok, const QByteArray&, bool Waited) { Outcomes.emplace_back(Ok, Waited); });
    Disk.Full = true;
    std::string Error;
    const quint64 First = W.Save("first", true);
    EXPECT_FALSE(W.Wait(First, 10000, Error));
    EXPECT_EQ(Error, CannotCreateMessage(Path("item.lst"), QStringLiteral("No space left on device")));
    EXPECT_EQ(ReadFile(Path("item.lst")), "<missing>");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList()); // no temporary left over

    // A newer save is tried at once, and fails as well; then the disk has
    // room again, and the newest contents are written with no new save.
    const int Before = Disk.FileSyncs;
    const quint64 Newest = W.Save("newest");
    EXPECT_FALSE(W.Wait(Newest, 1000, Error));
    EXPECT_EQ(Disk.FileSyncs, Before + 1);
    Disk.Full = false;
    QElapsedTimer Since;
    Since.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(Path("item.lst")) == "newest"; }, 10000));
    EXPECT_LE(Since.elapsed(), TFileWriter::RetryMs + 2000);
    EXPECT_TRUE(W.Idle());
    QCoreApplication::processEvents();
    ASSERT_GE(Outcomes.size(), 3u);
    EXPECT_EQ(Outcomes.front(), std::make_pair(false, true)); // the caller waits for it
    EXPECT_EQ(Outcomes[1], std::make_pair(false, false));
    EXPECT_EQ(Outcomes.back(), std::make_pair(true, false));
}

TEST_F(Writer, AWaitGivesUpInTimeAndTheWritersEndWritesWhatIsLeft)
{
    auto W = std::make_unique<TFileWriter>(Path("item.lst"));
    Disk.SyncMs = 350; // two syncs a save
    const quint64 A = W->Save("stalled");
    std::string Error;
    QElapsedTimer Waited;
    Waited.start();
    EXPECT_FALSE(W->Wait(A, 200, Error));
    EXPECT_GE(Waited.elapsed(), 190);
    EXPECT_LT(Waited.elapsed(), 650);
    EXPECT_NE(Error.find("item.lst"), std::string::npos) << Error;
    W->Save("last");
    W.reset();
    EXPECT_EQ(ReadFile(Path("item.lst")), "last");
}

// The file is kept aside once, before the first save that replaces it,
// however often that save has to be tried.
TEST_F(Writer, TheFileIsKeptAsideOnceAcrossRetries)
{
    {
        QFile Old(Path("item.lst"));
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old");
    }
    TFileWriter W(Path("item.lst"));
    Disk.Full = true;
    std::string Error;
    const quint64 First = W.Save("new", true, QStringLiteral(".unread"));
    EXPECT_FALSE(W.Wait(First, 10000, Error));
    EXPECT_EQ(ReadFile(Path("item.lst.unread")), "old");
    EXPECT_EQ(ReadFile(Path("item.lst")), "old");
    Disk.Full = false;
    const quint64 Second = W.Save("newer");
    EXPECT_TRUE(W.Wait(Second, 10000, Error)) << Error;
    EXPECT_EQ(ReadFile(Path("item.lst")), "newer");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({ "item.lst", "item.lst.unread" }));
}

} // namespace
