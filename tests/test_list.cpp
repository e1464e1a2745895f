// The reservation list: the list file read and written byte for byte, values
// the file cannot carry, delete, sort, and the list commands.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/sysutils.h"
#include "support/main_window_fixture.h"
#include "support/permissions.h"
#include "support/procstatus.h"
#include "textutil/listfile.h"
#include "textutil/toolstd.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QHeaderView>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace fixture;

namespace {

using TRow = std::vector<std::string>;

// A literal's bytes, NULs included.
template <std::size_t N> std::string Bytes(const char (&Literal)[N])
{
    return std::string(Literal, N - 1);
}

std::vector<TRow> Rows(const TfrmMain& W)
{
    std::vector<TRow> Result;
    for (int R = 0; R < W.LvItemitiran->topLevelItemCount(); ++R) {
        TRow Row;
        for (int C = 0; C < 6; ++C)
            Row.push_back(W.RowValue(R, C));
        Result.push_back(Row);
    }
    return Result;
}

void Fill(TfrmMain& W, const std::vector<TRow>& Rows)
{
    for (const TRow& Row : Rows) {
        const int R = W.AddRow();
        for (int C = 0; C < 6; ++C)
            W.SetRowValue(R, C, Row[static_cast<std::size_t>(C)]);
    }
}

void ClickHeader(TfrmMain& W, int Column)
{
    QHeaderView* H = W.LvItemitiran->header();
    const int X = H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2;
    QTest::mouseClick(H->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(X, H->height() / 2));
}

class List : public MainWindowTest { };

TEST_F(List, ReadsOddListFiles)
{
    const TRow Empty(6);
    struct Case {
        const char* Name;
        std::string File;
        std::vector<TRow> Expected;
    } Cases[] = {
        { "CR LF", "\"a\",\"2030/01/02\",\"10:00:00\",\"500\",\"\",\"http://x/\"\r\n",
            { { "a", "2030/01/02", "10:00:00", "500", "", "http://x/" } } },
        { "lone CR, lone LF, no break at the end", "\"a\"\r\"b\"\n\"c\"",
            { { "a", "", "", "", "", "" }, { "b", "", "", "", "", "" }, { "c", "", "", "", "", "" } } },
        { "empty lines give empty rows", "\"a\"\r\n\r\n\n", { { "a", "", "", "", "", "" }, Empty, Empty } },
        { "three fields", "\"t\",\"2030/01/02\",\"10:00:00\"\r\n",
            { { "t", "2030/01/02", "10:00:00", "", "", "" } } },
        { "extra fields ignored", "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\"\r\n",
            { { "1", "2", "3", "4", "5", "6" } } },
        { "NUL ends the text", Bytes("\"a\"\r\n\"b\0\"\r\n\"c\"\r\n"),
            { { "a", "", "", "", "", "" }, { "b", "", "", "", "", "" } } },
        { "blanks and tabs trimmed", "\" a \t\",\"\t2030/01/02 \"\r\n",
            { { "a", "2030/01/02", "", "", "", "" } } },
        { "quotes and commas inside values", "\"a\"\"b\",\"\",\"\",\"1000\",\"\",\"http://x/?a=1,2\"\r\n",
            { { "a\"b", "", "", "1000", "", "http://x/?a=1,2" } } },
        { "status loaded as stored", "\"t\",\"\",\"\",\"\",\"" + S("準備中") + "\",\"\"\r\n",
            { { "t", "", "", "", S("準備中"), "" } } },
        { "0-byte file", "", {} },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile("item.lst", C.File);
        TfrmMain& W = Start();
        EXPECT_EQ(Rows(W), C.Expected);
        Window.reset();
    }
}

TEST_F(List, NoFileLeavesTheListEmptyAndCreatesNothing)
{
    TfrmMain& W = Start();
    EXPECT_EQ(W.LvItemitiran->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
}

// Runs this thread as another user while it lives, as root only (else it
// does nothing): the saved user stays root, so it can switch back.
class TAsUser {
public:
    explicit TAsUser(uid_t Uid)
    {
        FSwitched = geteuid() == 0 && syscall(SYS_setresgid, Uid, Uid, 0) == 0
            && syscall(SYS_setresuid, Uid, Uid, 0) == 0;
    }
    ~TAsUser()
    {
        if (FSwitched) {
            syscall(SYS_setresuid, 0, 0, 0);
            syscall(SYS_setresgid, 0, 0, 0);
        }
    }
    TAsUser(const TAsUser&) = delete;
    TAsUser& operator=(const TAsUser&) = delete;

private:
    bool FSwitched = false;
};

TEST_F(List, AnUnreadableListFileIsKeptAsideAtTheFirstSave)
{
    // The start shows the read error and goes on with an empty list; the
    // first save must not replace the reservations it could not read. It
    // keeps them under the first free name without reading them, and the new
    // list is one its owner can read at the next start. The save runs as a
    // user other than root (root reads any file, and the new file would take
    // a readable mode from that); the old file is that user's, or another's.
    const std::string Old = "\"a\",\"2030/01/02\",\"10:00:00\",\"100\",\"\",\"http://x/1\"\r\n";
    const uid_t Nobody = 65534;
    for (const bool Own : { true, false }) {
        SCOPED_TRACE(Own ? "the user's own file" : "another user's file");
        if (!Own && geteuid() != 0)
            continue; // the other user is root: only root can make its file
        WriteFile("item.lst", Old);
        WriteFile("item.lst.unread", "kept by an earlier start");
        ASSERT_TRUE(QFile::setPermissions("item.lst", QFileDevice::WriteOwner));
        MessageBoxHooks::Reset();
        MessageBoxHooks::SetNextAnswer(mrOk);
        {
            TWithoutDacOverride Guard;
            Start();
        }
        TfrmMain& W = *Window;
        ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
        EXPECT_EQ(W.LvItemitiran->topLevelItemCount(), 0);
        Fill(W, { { "b", "", "", "5", "", "" } });
        if (geteuid() == 0) {
            ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFileDevice::Permissions(0x7777)));
            ASSERT_EQ(chown("item.lst", Own ? Nobody : 0, Own ? Nobody : 0), 0);
        }
        {
            TAsUser User(Nobody);
            W.SaveList();
            W.SaveList();
        }
        struct stat St { };
        ASSERT_EQ(stat("item.lst", &St), 0);
        EXPECT_TRUE(St.st_mode & S_IRUSR);
        EXPECT_EQ(ReadFile("item.lst"), "\"b\",\"\",\"\",\"5\",\"\",\"\"\r\n");
        EXPECT_EQ(ReadFile("item.lst.unread.1"), Old);
        EXPECT_EQ(ReadFile("item.lst.unread"), "kept by an earlier start");
        EXPECT_FALSE(QFile::exists("item.lst.unread.2"));
        Window.reset();
        for (const char* Name : { "item.lst", "item.lst.unread", "item.lst.unread.1" })
            QFile::remove(QString::fromLatin1(Name));
    }
}

// A's bytes equal to B's, shown in part when they differ (files of megabytes).
::testing::AssertionResult SameBytes(const std::string& A, const std::string& B)
{
    if (A == B)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << A.size() << " bytes [" << A.substr(0, 200) << "] vs " << B.size()
                                         << " bytes [" << B.substr(0, 200) << "]";
}

TEST_F(List, AFileReadInPartIsKeptAsideAtTheFirstSave)
{
    // What the list does not take as the file holds it would be gone after
    // the next save; a file the list takes whole is not set aside.
    const std::string Row2 = "\"b\",\"2030/01/02\",\"10:00:00\",\"200\",\"\",\"http://x/2\"\r\n";
    const std::string LongTitle(20000, 'a');
    // Rows of a megabyte each (a long address): 15 end within 16 MiB.
    std::string Huge;
    for (int R = 0; R < 17; ++R)
        Huge += "\"t\",\"\",\"\",\"1\",\"\",\"http://x/" + std::string(1 << 20, 'h') + "\"\r\n";
    // As many rows as the list holds; the same and one line more, without a
    // break at its end; 16 MiB of empty lines, each an empty row.
    std::string Bound;
    for (std::size_t R = 0; R < MaxListRows; ++R)
        Bound += "\"r" + std::to_string(R) + "\",\"2030/01/02\",\"10:00:00\",\"1\",\"\",\"\"\r\n";
    std::string EmptyLines;
    for (int R = 0; R < (8 << 20); ++R)
        EmptyLines += "\r\n";
    struct Case {
        const char* Name;
        std::string File;
        std::string Title0; // of the first row loaded
        int Rows;
        bool Aside;
    } Cases[] = {
        { "NUL", Bytes("\"a\",\"\",\"\",\"100\",\"\",\"\"\r\n\0") + Row2, "a", 1, true },
        { "long title", "\"" + LongTitle + "\",\"\",\"\",\"100\",\"\",\"\"\r\n" + Row2,
            LongTitle.substr(0, 1024), 2, true },
        { "title at the limit", "\"" + std::string(1024, 't') + "\"\r\n" + Row2, std::string(1024, 't'), 2,
            false },
        { "seven fields", "\"a\",\"\",\"\",\"100\",\"\",\"http://x/1\",\"note\"\r\n" + Row2, "a", 2, true },
        { "an empty seventh field", "\"a\",\"\",\"\",\"100\",\"\",\"http://x/1\",\r\n" + Row2, "a", 2, true },
        { "commas inside quotes", "\"a,b\",\"\",\"\",\"100\",\"\",\"http://x/?a=1,2\"\r\n" + Row2, "a,b", 2,
            false },
        // Reads as "a, which the next save would write as """a" and the
        // next start read as a.
        { "a value the file does not give back", "\" \"\"a\",\"\",\"\",\"100\",\"\",\"\"\r\n" + Row2, "'a", 2,
            true },
        { "beyond the size limit", Huge, "t", 15, true },
        { "rows at the row bound", Bound, "r0", static_cast<int>(MaxListRows), false },
        { "a row beyond the row bound", Bound + "\"extra\"", "r0", static_cast<int>(MaxListRows), true },
        { "16 MiB of empty lines", EmptyLines, "", static_cast<int>(MaxListRows), true },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile("item.lst", C.File);
        TfrmMain& W = Start();
        EXPECT_TRUE(MessageBoxHooks::Log().empty());
        ASSERT_EQ(W.LvItemitiran->topLevelItemCount(), C.Rows);
        EXPECT_EQ(W.RowValue(0, 0), C.Title0);
        W.SaveList();
        EXPECT_TRUE(SameBytes(ReadFile("item.lst.unread"), C.Aside ? C.File : "<missing>"));
        if (C.Aside) {
            EXPECT_FALSE(SameBytes(ReadFile("item.lst"), C.File));
        }
        Window.reset();
        QFile::remove("item.lst.unread");
    }
}

// The save that keeps the old list aside, in a process of its own
// (tests/helpers/list_save_helper.cpp), in Dir with the lists A and B.
class AsideSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        for (int R = 0; R < 300; ++R) {
            A += "\"row " + std::to_string(R)
                + "\",\"2030/01/02\",\"10:00:00\",\"100\",\"\",\"http://x/a\"\r\n";
            B += "\"other " + std::to_string(R)
                + "\",\"2031/02/03\",\"11:00:00\",\"20\",\"\",\"http://x/b\"\r\n";
        }
        WriteFile(Path("a.lst"), A);
        WriteFile(Path("b.lst"), B);
        WriteFile(Path("item.lst"), B);
    }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Dir;
    std::string A, B;
};

TEST_F(AsideSave, AKillAtAnyMomentLeavesAWholeList)
{
    // Killed while it keeps the list aside and replaces it, again and
    // again: after every kill item.lst is one whole list, and so is every
    // copy kept aside.
    std::mt19937 Random(12345);
    for (int Round = 0; Round < 100; ++Round) {
        QProcess Helper;
        Helper.start(QStringLiteral(LIST_SAVE_HELPER), { QStringLiteral("loop"), Dir.path() });
        ASSERT_TRUE(Helper.waitForReadyRead(10000)) << "the helper did not start";
        ASSERT_EQ(Helper.readLine().trimmed(), QByteArray("ready"));
        std::this_thread::sleep_for(std::chrono::microseconds(Random() % 20000));
        Helper.kill();
        ASSERT_TRUE(Helper.waitForFinished(10000)) << "the helper did not end";
        // Ended by the kill, not by an error of its own.
        ASSERT_TRUE(Helper.exitStatus() == QProcess::CrashExit && Helper.exitCode() == SIGKILL)
            << Helper.readAllStandardError().toStdString();
        const std::string List = ReadFile(Path("item.lst"));
        ASSERT_TRUE(List == A || List == B)
            << "round " << Round << ": item.lst is "
            << (List == "<missing>" ? List : std::to_string(List.size()) + " bytes");
        QDirIterator Asides(Dir.path(), { QStringLiteral("item.lst.unread*") }, QDir::Files);
        while (Asides.hasNext()) {
            const QString Name = Asides.next();
            const std::string Kept = ReadFile(Name);
            ASSERT_TRUE(Kept == A || Kept == B) << "round " << Round << ": " << Name.toStdString();
            QFile::remove(Name);
        }
    }
}

TEST_F(AsideSave, EachNameIsSyncedToDiskBeforeTheNextStep)
{
    // The copy kept aside and the new list each reach the directory on disk
    // before the save goes on: a power cut after the save keeps both.
    QProcess Helper;
    Helper.start(QStringLiteral(LIST_SAVE_HELPER), { QStringLiteral("trace"), Dir.path() });
    ASSERT_TRUE(Helper.waitForFinished(10000)) << "the helper did not end";
    ASSERT_EQ(Helper.exitCode(), 0);
    const QByteArray Output = Helper.readAllStandardOutput();
    const QList<QByteArray> Trace = Output.trimmed().split('\n');
    QList<QByteArray> Kept; // each name the save leaves, and the syncs
    for (const QByteArray& Line : Trace)
        if (Line == "dirsync" || Line == "name item.lst" || Line.startsWith("name item.lst.unread"))
            Kept.append(Line);
    EXPECT_EQ(Kept, QList<QByteArray>({ "name item.lst.unread", "dirsync", "name item.lst", "dirsync" }))
        << Output.toStdString();
    EXPECT_EQ(ReadFile(Path("item.lst")), A);
    EXPECT_EQ(ReadFile(Path("item.lst.unread")), B);
}

TEST_F(List, TitlesAreKeptToTheirLimitOnACharacterBoundary)
{
    // A page or a paste may give a title of any length; the list keeps
    // 1024 bytes of it, never half a character.
    TfrmMain& W = Start();
    W.show();
    const std::string Kanji = S("商");
    std::string Long = "x";
    while (Long.size() < (1u << 20))
        Long += Kanji;
    Fill(W, { { Long, "2030/01/02", "10:00:00", "100", "", "http://x/" } });
    EXPECT_EQ(W.RowValue(0, 0), Long.substr(0, 1023));
    EXPECT_EQ(W.LvItemitiran->topLevelItem(0)->text(0).size(), 1 + 511);
    EXPECT_EQ(W.RowValue(0, 5), "http://x/");
}

TEST_F(List, WritesTheFileByteForByte)
{
    TfrmMain& W = Start();
    W.SaveList();
    EXPECT_EQ(ReadFile("item.lst"), ""); // an empty list gives 0 bytes
    Fill(W,
        { { "abc", "", "", "1000", "", "" },
            { S("商品\"名"), "2030/12/31", "23:59:59", "900", S("済"), "http://x/a,b" } });
    W.SaveList();
    EXPECT_EQ(ReadFile("item.lst"),
        "\"abc\",\"\",\"\",\"1000\",\"\",\"\"\r\n\"" + S("商品\"\"名")
            + "\",\"2030/12/31\",\"23:59:59\",\"900\",\"" + S("済") + "\",\"http://x/a,b\"\r\n");
}

// Whether the reader gives the value back as it stands once trimmed: no line
// break or NUL, and no double quote at the start or next to a comma or
// another double quote.
bool WithinLimit(const std::string& V)
{
    if (V.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    const std::string T = Trim(V);
    for (std::size_t I = 0; I < T.size(); ++I) {
        if (T[I] != '"')
            continue;
        if (I == 0 || T[I - 1] == '"' || T[I - 1] == ',')
            return false;
        if (I + 1 < T.size() && (T[I + 1] == '"' || T[I + 1] == ','))
            return false;
    }
    return true;
}

// Whether the reader gives the value back byte for byte.
bool ReadsBackAsIs(const std::string& V)
{
    return V == Trim(V) && WithinLimit(V);
}

TEST_F(List, ValuesTheFileCannotCarryAreAlteredAsTheyEnter)
{
    struct Case {
        std::string In, Stored;
    } Cases[] = {
        // Within the limit: unchanged.
        { "a\"b", "a\"b" },
        { "a\"", "a\"" },
        { "x, y", "x, y" },
        { S("タイトル"), S("タイトル") },
        // Beyond it: one blank per line break or NUL, an apostrophe for a
        // double quote that would read as a field boundary.
        { "line1\r\nline2\rline3\nend", "line1 line2 line3 end" },
        { std::string("a\0b", 3), "a b" },
        { "\"quoted\"", "'quoted\"" },
        { "a\",\"b", "a','b" },
        { "a\"\"b", "a''b" },
        { "say \"\"", "say ''" },
        // Blanks at the start are trimmed by the reader: the quote after
        // them would come first. A quote before blanks at the end is last.
        { " \"a\",\"b", " 'a','b" },
        { "\t\"x\"", "\t'x\"" },
        { "a\" ", "a\" " },
    };
    TfrmMain& W = Start();
    for (const Case& C : Cases) {
        const int R = W.AddRow();
        W.SetRowValue(R, 0, C.In);
        W.SetRowValue(R, 5, C.In);
        EXPECT_EQ(W.RowValue(R, 0), C.Stored) << C.In;
        W.SetRowValue(R, 3, "1000");
    }
    W.SaveList();
    Window.reset();
    TfrmMain& Again = Start();
    ASSERT_EQ(Again.LvItemitiran->topLevelItemCount(), static_cast<int>(std::size(Cases)));
    for (int R = 0; R < Again.LvItemitiran->topLevelItemCount(); ++R) {
        const Case& C = Cases[R];
        EXPECT_EQ(Again.RowValue(R, 0), Trim(C.Stored)) << C.In;
        EXPECT_EQ(Again.RowValue(R, 3), "1000") << C.In; // later fields intact
        EXPECT_EQ(Again.RowValue(R, 5), Trim(C.Stored)) << C.In;
    }
}

TEST_F(List, EveryValueComesBackFromTheFile)
{
    // Random short values over the bytes that matter: a value within the
    // limit enters unchanged, any other is altered; whatever entered
    // comes back from the file trimmed, every field in its place, as a value
    // the reader gives back as it is; so the next save writes it as it is and
    // keeps nothing aside.
    std::mt19937 Random(20240611);
    const char Alphabet[] = { 'a', 'b', '"', ',', ' ', '\r', '\n', '\t', '\0' };
    TfrmMain& W = Start();
    std::vector<TRow> Stored;
    for (int N = 0; N < 400; ++N) {
        const int R = W.AddRow();
        TRow Kept;
        for (int C = 0; C < 6; ++C) {
            std::string V;
            const int Length = static_cast<int>(Random() % 7);
            for (int I = 0; I < Length; ++I)
                V += Alphabet[Random() % sizeof Alphabet];
            W.SetRowValue(R, C, V);
            ASSERT_EQ(W.RowValue(R, C) == V, WithinLimit(V))
                << "[" << V << "] kept as [" << W.RowValue(R, C) << "]";
            Kept.push_back(Trim(W.RowValue(R, C)));
        }
        Stored.push_back(Kept);
    }
    W.SaveList();
    Window.reset();
    TfrmMain& Again = Start();
    const std::vector<TRow> Loaded = Rows(Again);
    ASSERT_EQ(Loaded.size(), Stored.size());
    for (std::size_t R = 0; R < Loaded.size(); ++R) {
        ASSERT_EQ(Loaded[R], Stored[R]) << "row " << R;
        for (const std::string& V : Loaded[R])
            ASSERT_TRUE(ReadsBackAsIs(V)) << "row " << R << " [" << V << "]";
    }
    Again.SaveList();
    EXPECT_FALSE(QFile::exists("item.lst.unread"));
}

TEST(ListFile, EachValueReadsBackAsTheListKeepsIt)
{
    // Every value of up to six bytes over the bytes that matter, as the
    // first, a middle and the last value of a row: the list keeps it as it
    // is exactly when it is within the limit, and what it keeps comes back
    // from the file trimmed, its neighbours in place, as a value that it
    // keeps as it is.
    const char Alphabet[] = { 'a', '"', ',', ' ', '\n', '\0' };
    std::vector<std::string> Values { "" };
    for (std::size_t From = 0; Values.back().size() < 6; ++From)
        for (char C : Alphabet)
            Values.push_back(Values[From] + C);
    const std::string Other = "x\"y";
    for (const std::string& V : Values) {
        const std::string Kept = ListValue(V);
        ASSERT_EQ(Kept == V, WithinLimit(V)) << "[" << V << "] kept as [" << Kept << "]";
        for (std::size_t At : { 0, 2, 5 }) {
            TListRow Row { Other, Other, Other, Other, Other, Other };
            Row[At] = Kept;
            bool Dropped = false;
            const std::vector<TListRow> Read = ReadListFile(ListLine(Row) + "\r\n", Dropped);
            Row[At] = Trim(Kept);
            ASSERT_EQ(Read, std::vector<TListRow> { Row }) << "[" << V << "] at " << At;
            ASSERT_FALSE(Dropped);
            ASSERT_EQ(ListValue(Row[At]), Row[At]);
        }
    }
}

// Lowers the peak (VmHWM) to the resident memory now; false where it cannot.
bool ResetPeak()
{
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
    ClearRefs.close();
    return !ClearRefs.fail();
}

TEST(ListFile, LinesBeyondTheRowBoundAreNotSplit)
{
    // 16 MiB of line breaks are 16 million empty lines: the reader stops at
    // the bound, and does not make a string of each line first (that alone
    // would take half a gigabyte).
    const std::string File(16 << 20, '\n');
    if (!ResetPeak())
        GTEST_SKIP() << "the peak memory cannot be reset here";
    const long Before = ProcStatusKb("VmHWM");
    bool Dropped = false;
    const std::vector<TListRow> Rows = ReadListFile(File, Dropped);
    EXPECT_LT(ProcStatusKb("VmHWM") - Before, 64 * 1024);
    ASSERT_EQ(Rows.size(), MaxListRows);
    EXPECT_EQ(Rows.back(), TListRow {});
    EXPECT_TRUE(Dropped);
}

TEST(ListFile, FieldsAreCountedAsCsvFieldReadsThem)
{
    struct Case {
        std::string Line;
        int Fields;
    } Cases[] = {
        { "", 1 },
        { "abc", 1 },
        { "a,,b", 3 },
        { R"("a,b",c)", 2 },
        { R"("a""","b")", 2 },
        { R"("a"",""b")", 2 }, // "" before and after the comma are quote marks
        { R"("a,b)", 1 },
        { R"("x",)", 2 },
        { R"("1","2","3","4","5","6")", 6 },
        { R"("1","2","3","4","5","6",)", 7 },
        { R"("1","2","3","4","5","6,7")", 6 },
    };
    for (const Case& C : Cases)
        EXPECT_EQ(CsvFieldCount(C.Line), C.Fields) << C.Line;

    // Random lines: a field appended after a comma is the one after the
    // last (a quote first closes what the line leaves open, unless the line
    // ends in a quote).
    std::mt19937 Random(7);
    const char Alphabet[] = { 'a', '"', ',', ' ' };
    int Checked = 0;
    for (int N = 0; N < 20000; ++N) {
        std::string Line;
        for (int I = static_cast<int>(Random() % 13); I > 0; --I)
            Line += Alphabet[Random() % sizeof Alphabet];
        const int Count = CsvFieldCount(Line);
        for (const std::string& Close : { std::string(), std::string("\"") }) {
            if (!Close.empty() && !Line.empty() && Line.back() == '"')
                break;
            const std::string Longer = Line + Close + ",!";
            int Found = 0;
            for (int K = 1; K <= Count + 2 && !Found; ++K)
                Found = CsvField(Longer, K) == "!" ? K : 0;
            if (Found) {
                ASSERT_EQ(Count, Found - 1) << Line;
                ++Checked;
                break;
            }
        }
    }
    EXPECT_GT(Checked, 16000); // most lines
}

TEST_F(List, DeleteRemovesEverySelectedRowAndSaves)
{
    TfrmMain& W = Start();
    Fill(W,
        { { "r0", "", "", "", "", "" }, { "r1", "", "", "", "", "" }, { "r2", "", "", "", "", "" },
            { "r3", "", "", "", "", "" }, { "r4", "", "", "", "", "" } });
    // None selected: nothing goes, the list is still saved.
    W.bDelete->click();
    EXPECT_EQ(W.LvItemitiran->topLevelItemCount(), 5);
    const std::string Saved = ReadFile("item.lst");
    EXPECT_EQ(std::count(Saved.begin(), Saved.end(), '\n'), 5);

    for (int R : { 0, 2, 3 })
        W.LvItemitiran->topLevelItem(R)->setSelected(true);
    EXPECT_EQ(W.FirstSelectedRow(), 0);
    W.bDelete->click();
    ASSERT_EQ(W.LvItemitiran->topLevelItemCount(), 2);
    EXPECT_EQ(W.RowValue(0, 0), "r1");
    EXPECT_EQ(W.RowValue(1, 0), "r4");
    EXPECT_EQ(ReadFile("item.lst"), "\"r1\",\"\",\"\",\"\",\"\",\"\"\r\n\"r4\",\"\",\"\",\"\",\"\",\"\"\r\n");

    // While the monitor runs, rows keep their positions.
    W.LvItemitiran->topLevelItem(0)->setSelected(true);
    W.ShowMonitorState(true);
    W.MonitorFlag = true;
    EXPECT_FALSE(W.bDelete->isEnabled());
    W.bDeleteClick();
    EXPECT_EQ(W.LvItemitiran->topLevelItemCount(), 2);
    W.MonitorFlag = false;
    W.ShowMonitorState(false);
}

TEST_F(List, HeaderClicksSortAsTextAndReverse)
{
    TfrmMain& W = Start();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    Fill(W,
        { { "b", "", "", "900", "", "" }, { "c", "", "", "1000", "", "" }, { "a", "", "", "50", "", "" } });
    const auto Column = [&W](int C) {
        std::vector<std::string> V;
        for (int R = 0; R < W.LvItemitiran->topLevelItemCount(); ++R)
            V.push_back(W.RowValue(R, C));
        return V;
    };
    W.LvItemitiran->topLevelItem(0)->setSelected(true); // "b" stays selected through sorts

    ClickHeader(W, 3); // 金額: amounts compare as text
    EXPECT_EQ(W.SortColumn, 4);
    EXPECT_EQ(Column(3), (std::vector<std::string> { "1000", "50", "900" }));
    ClickHeader(W, 3);
    EXPECT_EQ(W.SortColumn, -4);
    EXPECT_EQ(Column(3), (std::vector<std::string> { "900", "50", "1000" }));
    ClickHeader(W, 0); // 商品名
    EXPECT_EQ(W.SortColumn, 1);
    EXPECT_EQ(Column(0), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(W.FirstSelectedRow(), 1);

    // An added row goes to the end, out of order, until the next click.
    Fill(W, { { "0", "", "", "", "", "" } });
    EXPECT_EQ(Column(0), (std::vector<std::string> { "a", "b", "c", "0" }));

    // Held back while the monitor runs.
    W.MonitorFlag = true;
    ClickHeader(W, 0);
    EXPECT_EQ(W.SortColumn, 1);
    EXPECT_EQ(Column(0), (std::vector<std::string> { "a", "b", "c", "0" }));
    W.MonitorFlag = false;
    ClickHeader(W, 0);
    EXPECT_EQ(Column(0), (std::vector<std::string> { "c", "b", "a", "0" }));
}

TEST(AnsiCompareStr, JapaneseLocaleCaseSensitive)
{
    struct Case {
        std::string A, B;
        int Sign;
    } Cases[] = {
        { "abc", "abc", 0 },
        { "a", "b", -1 },
        { "1000", "900", -1 },
        { "2030/01/02", "2030/01/10", -1 },
        { "a", "A", -1 },
        { "B", "a", 1 },
        { S("あ"), S("い"), -1 },
        { S("済"), "", 1 },
        { S("ア"), S("い"), -1 },
        { "10:00:00", "09:59:59", 1 },
    };
    for (const Case& C : Cases) {
        const int R = AnsiCompareStr(C.A, C.B);
        EXPECT_EQ((R > 0) - (R < 0), C.Sign) << C.A << " vs " << C.B;
    }
}

TEST_F(List, ViewOpensTheItemThroughTheReferral)
{
    TfrmMain& W = Start();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    Fill(W, { { "t", "", "", "", "", "http://x/item?id=1 " }, { "u", "", "", "", "", "http://x/2" } });
    W.bView->click();
    EXPECT_TRUE(Opened.empty()); // nothing selected
    W.LvItemitiran->topLevelItem(1)->setSelected(true);
    W.LvItemitiran->topLevelItem(0)->setSelected(true);
    W.bView->click();
    const QRect Cell = W.LvItemitiran->visualItemRect(W.LvItemitiran->topLevelItem(1));
    QTest::mouseClick(W.LvItemitiran->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
    QTest::mouseDClick(W.LvItemitiran->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
    EXPECT_EQ(Opened,
        (std::vector<std::string> { "http://127.0.0.1:1/servlet/referral?sid=111&pid=222&vc_url="
                                    "http%3A%2F%2Fx%2Fitem%3Fid%3D1",
            "http://127.0.0.1:1/servlet/referral?sid=111&pid=222&vc_url="
            "http%3A%2F%2Fx%2F2" }));
}

class ListCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Start();
        Editor = std::make_unique<TfrmSub1>(Site());
        frmSub1 = Editor.get();
    }
    void TearDown() override
    {
        frmSub1 = nullptr;
        Editor.reset();
        MainWindowTest::TearDown();
    }
    // Runs Command; Inspect sees the editor once it is up, then it is closed.
    void WithEditor(const std::function<void()>& Command, const std::function<void()>& Inspect)
    {
        bool Shown = false;
        QTimer::singleShot(0, [&] {
            Shown = Editor->isVisible();
            Inspect();
            Editor->reject();
        });
        Command();
        EXPECT_TRUE(Shown);
    }
    std::unique_ptr<TfrmSub1> Editor;
};

TEST_F(ListCommands, EditFillsTheEditorFromTheFirstSelectedRow)
{
    TfrmMain& W = *Window;
    Fill(W,
        { { "t0", "2030/01/02", "07:08:09", "100", "", "http://x/0" },
            { "t1", "2031/11/12", "13:14:15", "2500", S("済"), " http://x/1" },
            { "t2", "2032/01/01", "99:5", "7", "", "http://x/2" } });
    W.LvItemitiran->topLevelItem(2)->setSelected(true);
    W.LvItemitiran->topLevelItem(1)->setSelected(true);
    WithEditor([&W] { W.bEditClick(); },
        [this] {
            EXPECT_EQ(Editor->EditMode, 2);
            EXPECT_EQ(Editor->windowTitle(), QStringLiteral("修正"));
            EXPECT_EQ(Editor->eURL->text(), QStringLiteral(" http://x/1"));
            EXPECT_EQ(Editor->dtpBiddate->date(), QDate(2031, 11, 12));
            EXPECT_EQ(Editor->cboH->currentText(), QStringLiteral("13"));
            EXPECT_EQ(Editor->cboN->currentText(), QStringLiteral("14"));
            EXPECT_EQ(Editor->cboS->currentText(), QStringLiteral("15"));
            EXPECT_EQ(Editor->eKINGAKU->text(), QStringLiteral("2500"));
        });
    EXPECT_NE(ReadFile("item.lst"), "<missing>"); // saved whatever the dialog did

    // An hour that is no item keeps the previous selection; "5" matches no
    // minute either.
    W.LvItemitiran->clearSelection();
    W.LvItemitiran->topLevelItem(2)->setSelected(true);
    WithEditor([&W] { W.bEditClick(); },
        [this] {
            EXPECT_EQ(Editor->cboH->currentText(), QStringLiteral("13"));
            EXPECT_EQ(Editor->cboN->currentText(), QStringLiteral("14"));
            EXPECT_EQ(Editor->cboS->currentText(), QStringLiteral("15"));
        });
}

TEST_F(ListCommands, EditWithABadDateStopsBeforeTheEditor)
{
    TfrmMain& W = *Window;
    Fill(W, { { "t", "31.12.2030", "10:00:00", "1", "", "http://x/" } });
    W.LvItemitiran->topLevelItem(0)->setSelected(true);
    EXPECT_THROW(W.bEditClick(), EConvertError);
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_FALSE(QFile::exists("item.lst"));

    // No row selected: nothing happens.
    W.LvItemitiran->clearSelection();
    Editor->EditMode = 0;
    W.bEditClick();
    EXPECT_EQ(Editor->EditMode, 0);
}

TEST_F(ListCommands, AddResetsTheEditorAndSaves)
{
    TfrmMain& W = *Window;
    Editor->eURL->setText(QStringLiteral("left over"));
    WithEditor([&W] { W.bAdd->click(); },
        [this] {
            EXPECT_EQ(Editor->EditMode, 1);
            EXPECT_EQ(Editor->windowTitle(), QStringLiteral("新規追加"));
            EXPECT_EQ(Editor->eURL->text(), QStringLiteral("http://"));
        });
    EXPECT_EQ(ReadFile("item.lst"), "");
}

TEST_F(ListCommands, AddingThePageOnDisplayNeedsAnAuctionPage)
{
    TfrmMain& W = *Window;
    const std::string Message = S("オークションページを表示してください.");
    // The address box lacks the auction host; then it has it, but no page
    // with the item marker is on display.
    for (const char* Address : { "http://elsewhere.example/item", "http://127.0.0.1:1/item" }) {
        SCOPED_TRACE(Address);
        MessageBoxHooks::Reset();
        W.eURL->setText(QString::fromLatin1(Address));
        MessageBoxHooks::SetNextAnswer(mrOk);
        W.bVAdd->click();
        ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
        EXPECT_EQ(MessageBoxHooks::Log()[0].Text, Message);
        EXPECT_FALSE(Editor->isVisible());
        EXPECT_FALSE(QFile::exists("item.lst"));
    }
}

} // namespace
