// The background writer of a file: saves leave the calling thread at once,
// the newest contents win over ones not yet begun, a failed save is tried
// again until it succeeds, and the writer's end writes what is left. The
// disk is played by the saves' sync seam: it stalls or refuses on demand.
#include "platform/filewriter.h"
#include "platform/savefile.h"
#include "support/disk.h"
#include "support/permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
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
    const std::string NoRoom
        = CannotCreateMessage(Path("item.lst"), QStringLiteral("No space left on device"));
    std::string Error;
    const quint64 First = W.Save("first", true);
    EXPECT_FALSE(W.Wait(First, 10000, Error));
    EXPECT_EQ(Error, NoRoom);
    EXPECT_FALSE(W.Idle()); // written last, but not written
    EXPECT_EQ(ReadFile(Path("item.lst")), "<missing>");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList()); // no temporary left over

    // A newer save is tried at once (well within the retry pause), and fails
    // as well; then the disk has room again, and the newest contents are
    // written with no new save.
    const int Before = Disk.FileSyncs;
    const quint64 Newest = W.Save("newest");
    EXPECT_FALSE(W.Wait(Newest, TFileWriter::RetryMs - 1000, Error));
    EXPECT_EQ(Error, NoRoom);
    EXPECT_EQ(Disk.FileSyncs, Before + 1);
    EXPECT_FALSE(W.Idle());
    Disk.Full = false;
    QElapsedTimer Since;
    Since.start();
    // The write is recorded before it is signalled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Outcomes.empty() && Outcomes.back().first; }, 10000));
    EXPECT_LE(Since.elapsed(), TFileWriter::RetryMs + 2000);
    EXPECT_TRUE(W.Idle());
    EXPECT_EQ(ReadFile(Path("item.lst")), "newest");
    ASSERT_GE(Outcomes.size(), 3u);
    EXPECT_EQ(Outcomes.front(), std::make_pair(false, true)); // the caller waits for it
    EXPECT_EQ(Outcomes[1], std::make_pair(false, false));
    EXPECT_EQ(Outcomes.back(), std::make_pair(true, false));
}

// A save that comes while a failing write is under way, or as its failure
// is being signalled, is a newer one: it is tried at once, not after the
// retry pause.
TEST_F(Writer, ASaveThatComesAsASaveFailsIsTriedAtOnce)
{
    for (const bool AsSignalled : { false, true }) {
        SCOPED_TRACE(AsSignalled ? "as the failure is signalled" : "during the failing write");
        const int Before = Disk.FileSyncs; // the writer's end tries once more
        TFileWriter W(Path("item.lst"));
        Disk.Full = true;
        std::atomic<quint64> Newest { 0 };
        if (AsSignalled) {
            // On the writer's thread, between its write and its next turn.
            QObject::connect(
                &W, &TFileWriter::Written, &W,
                [&](quint64, bool, const QByteArray&, bool) {
                    if (Newest == 0)
                        Newest = W.Save("newest");
                },
                Qt::DirectConnection);
            W.Save("first");
        } else {
            Disk.Held = true;
            W.Save("first");
            ASSERT_TRUE(QTest::qWaitFor([&] { return Disk.FileSyncs == Before + 1; }, 5000));
            Newest = W.Save("newest");
            Disk.Held = false;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return Newest != 0; }, 5000));
        std::string Error;
        EXPECT_FALSE(W.Wait(Newest, TFileWriter::RetryMs - 1000, Error));
        EXPECT_EQ(Error, CannotCreateMessage(Path("item.lst"), QStringLiteral("No space left on device")));
        EXPECT_EQ(Disk.FileSyncs, Before + 2);
    }
}

// A save replaced before it began hands its caller's wait on: the write
// that carries it says a caller waits, so the failure is reported once, by
// that caller, and not also as a save nobody waits for.
TEST_F(Writer, AWaitedSaveReplacedHandsOnItsWait)
{
    TFileWriter W(Path("item.lst"));
    std::vector<std::pair<quint64, bool>> Outcomes; // number, waited
    QObject::connect(
        &W, &TFileWriter::Written, &W, [&Outcomes](quint64 Number, bool, const QByteArray&, bool Waited) {
            Outcomes.emplace_back(Number, Waited);
        });
    Disk.Full = true;
    Disk.Held = true;
    const quint64 A = W.Save("a");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Disk.FileSyncs == 1; }, 5000));
    const quint64 B = W.Save("b", true);
    const quint64 C = W.Save("c"); // replaces B before it began
    Disk.Held = false;
    std::string Error;
    EXPECT_FALSE(W.Wait(B, 10000, Error));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outcomes.size() >= 2; }, 5000));
    EXPECT_EQ(Outcomes[0], std::make_pair(A, false));
    EXPECT_EQ(Outcomes[1], std::make_pair(C, true));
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

// On a disk with no room for a second name or a copy, the file stays in
// place, whole, at every moment: the save fails and is tried again, the
// keep-aside with it, until there is room.
TEST_F(Writer, AFileThatCannotBeKeptAsideStaysInPlaceUntilItCanBe)
{
    std::string Old;
    for (int R = 0; R < 300; ++R)
        Old += "\"row " + std::to_string(R)
            + "\",\"2030/01/02\",\"10:00:00\",\"100\",\"\",\"http://x/a\"\r\n";
    {
        QFile F(Path("item.lst"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Old.data(), static_cast<qint64>(Old.size()));
    }
    // item.lst holds the old list or, once kept aside, the new one.
    std::atomic<int> Looks { 0 }, Broken { 0 };
    const auto Look = [&] {
        ++Looks;
        const std::string Now = ReadFile(Path("item.lst"));
        if (Now != Old && (Now != "new" || !QFile::exists(Path("item.lst.unread"))))
            ++Broken;
    };
    Disk.Look = Look;
    Disk.AsideFull = true;
    Disk.Full = true;
    TFileWriter W(Path("item.lst"));
    std::string Error;
    const quint64 First = W.Save("new", true, QStringLiteral(".unread"));
    EXPECT_FALSE(W.Wait(First, 10000, Error));
    EXPECT_EQ(Error, CannotCreateMessage(Path("item.lst.unread"), QStringLiteral("No space left on device")));
    EXPECT_FALSE(W.Idle());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({ "item.lst" }));

    // Tried again after the retry pause, the keep-aside too; the file is
    // looked at all along.
    QElapsedTimer Since;
    Since.start();
    while (Disk.AsideTries < 2 && Since.elapsed() < TFileWriter::RetryMs + 3000) {
        Look();
        QTest::qWait(5);
    }
    EXPECT_EQ(Disk.AsideTries, 2);
    EXPECT_GE(Since.elapsed(), TFileWriter::RetryMs - 1000);
    EXPECT_EQ(Disk.FileSyncs, 0); // no new file while the old one is not kept

    // Room again: the next try keeps it aside and writes the new list.
    Disk.AsideFull = false;
    Disk.Full = false;
    Since.restart();
    while (!W.Idle() && Since.elapsed() < 2 * TFileWriter::RetryMs + 3000) {
        Look();
        QTest::qWait(5);
    }
    EXPECT_TRUE(W.Idle());
    EXPECT_EQ(Disk.AsideTries, 3);
    EXPECT_EQ(ReadFile(Path("item.lst.unread")), Old);
    EXPECT_EQ(ReadFile(Path("item.lst")), "new");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({ "item.lst", "item.lst.unread" }));
    EXPECT_GT(Looks, 100);
    EXPECT_EQ(Broken, 0);
}

// A file this process may not read cannot be linked or copied: it is moved
// aside itself. When the new file then cannot be written (a full disk), it
// is moved back, so a start meanwhile finds it (and says it cannot read it)
// instead of finding no list; the next try moves it aside again.
TEST_F(Writer, AnUnreadableFileMovedAsideComesBackWhenTheNewOneCannotBeWritten)
{
    {
        QFile F(Path("item.lst"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(Path("item.lst"), QFileDevice::WriteOwner));
    Disk.AsideFull = true; // no link, no copy: the file cannot be read
    Disk.Full = true;
    std::unique_ptr<TFileWriter> W;
    {
        // The writer's thread starts without root's right to read any file.
        TWithoutDacOverride Guard;
        W = std::make_unique<TFileWriter>(Path("item.lst"));
    }
    std::string Error;
    const quint64 First = W->Save("new", true, QStringLiteral(".unread"));
    EXPECT_FALSE(W->Wait(First, 10000, Error));
    EXPECT_EQ(Error, CannotCreateMessage(Path("item.lst"), QStringLiteral("No space left on device")));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({ "item.lst" }));
    EXPECT_EQ(ReadFile(Path("item.lst")), "old");

    Disk.Full = false;
    QElapsedTimer Since;
    Since.start();
    while (!W->Idle() && Since.elapsed() < 2 * TFileWriter::RetryMs + 3000)
        QTest::qWait(5);
    EXPECT_TRUE(W->Idle());
    EXPECT_EQ(ReadFile(Path("item.lst")), "new");
    EXPECT_EQ(ReadFile(Path("item.lst.unread")), "old");
}

} // namespace
