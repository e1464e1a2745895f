/*
 * Tests TIniFile, which reads and writes sections of a profile-style file, and TRegIniFile, which
 * keeps a backslash key path in QSettings storage. Each IniFile test gets a fresh temporary
 * directory and env.ini path. The tests cover file and section creation and writes that leave
 * every other line and the file's line ends untouched. They also cover read rules such as
 * trimming, quotes, case-insensitive names, first duplicate winning and integer parsing, a
 * Windows-style relative name, and writes that fail without harming the old file. RegIniFile sends
 * QSettings' user-scope native storage into a temporary directory.
 */
#include "platform/inifiles.h"
#include "platform/sysutils.h"
#include "support/helpers.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/permissions.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes the raw bytes unchanged; a failed ASSERT returns only from this helper, not from the
// test.
void WriteAll(const QString& Path, const std::string& Text)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text.data(), static_cast<qint64>(Text.size()));
}

class IniFile : public ::testing::Test {
protected:
    // Declared before Path and Name, which are built from it in declaration order.
    QTemporaryDir Dir;
    QString Path = Dir.filePath("env.ini");
    std::string Name = Path.toStdString();
};

} // namespace

TEST_F(IniFile, MissingFileOrSectionIsCreated)
{
    TIniFile Ini(Name);
    // Without a file, reads give the defaults; the first write creates the file with CR LF line
    // ends.
    EXPECT_EQ(Ini.ReadString("ENV", "ID", "dflt"), "dflt");
    EXPECT_EQ(Ini.ReadInteger("ENV", "SPEED", 0), 0);

    // An empty value is written as "ID=" and reads back as empty, not as the default.
    Ini.WriteString("ENV", "ID", "");
    Ini.WriteInteger("ENV", "SPEED", -1);
    EXPECT_EQ(ReadFile(Path), "[ENV]\r\nID=\r\nSPEED=-1\r\n");
    EXPECT_EQ(Ini.ReadString("ENV", "ID", "dflt"), "");
    EXPECT_EQ(Ini.ReadInteger("ENV", "SPEED", 0), -1);

    Ini.WriteString("Other", "k", "v");
    // A new section is appended after a blank line.
    EXPECT_EQ(ReadFile(Path), "[ENV]\r\nID=\r\nSPEED=-1\r\n\r\n[Other]\r\nk=v\r\n");
}

TEST_F(IniFile, WritesKeepEveryOtherLine)
{
    // LF line ends, comments, blank lines, other sections and keys, a
    // section named in another case and no line end at the end of the file.
    WriteAll(Path,
        "; settings\n"
        "[Window]\n"
        "Left=10\n"
        "\n"
        "[env]\n"
        "  Id = old  \n"
        "Note=x\n"
        "\n"
        "[Last]\n"
        "a=1");
    TIniFile Ini(Name);
    // "[env]" matches ENV in any case, and " Id = old " is rewritten in place as "Id=new id",
    // keeping the key's stored case.
    Ini.WriteString("ENV", "ID", "new id");
    // A key not yet present goes after the section's last key, before its blank line: SPEED lands
    // after Note.
    Ini.WriteInteger("ENV", "SPEED", 2);
    // The last line had no line end; one is added before b, and LF stays the style.
    Ini.WriteString("Last", "b", "2");
    // The value's bytes are written unchanged.
    Ini.WriteString("Window", "Left", "\x82\xA0");
    EXPECT_EQ(ReadFile(Path),
        "; settings\n"
        "[Window]\n"
        "Left=\x82\xA0\n"
        "\n"
        "[env]\n"
        "Id=new id\n"
        "Note=x\n"
        "SPEED=2\n"
        "\n"
        "[Last]\n"
        "a=1\n"
        "b=2\n");
}

TEST_F(IniFile, ReadsValuesAsTheProfileFunctionsGiveThem)
{
    WriteAll(Path,
        "[ENV]\r\n"
        "blanks= \t value with  inner  \t\r\n"
        "dq=\"quoted\"\r\n"
        "sq= 'quoted' \r\n"
        "inner=\" kept blanks \"\r\n"
        "open=\"open\r\n"
        "mixed=\"mixed'\r\n"
        "one=\"\r\n"
        "empty=\"\"\r\n"
        "eq=a=b\r\n"
        "MiXeD Case=yes\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        ";commented=no\r\n"
        "sjis=\x83\x65\x83\x58\x83\x67\r\n"
        "\x83\x41=kana\r\n"
        "SPEED= 5 \r\n"
        "bad=abc\r\n"
        "hex=0x10\r\n"
        "[Other]\r\n"
        "only=there\r\n");
    // Outer blanks and tabs are trimmed and inner ones kept. One matching pair of quotes, single
    // or double, is stripped. A lone, open or mixed quote stays. Everything after the first = is
    // the value. Section and key names match without regard to ASCII case. The first of duplicate
    // keys wins. A line starting with ; is never a key.
    struct Case {
        const char *Section, *Ident, *Value;
    } const Cases[] = {
        { "ENV", "blanks", "value with  inner" },
        { "ENV", "dq", "quoted" },
        { "ENV", "sq", "quoted" },
        { "ENV", "inner", " kept blanks " },
        { "ENV", "open", "\"open" },
        { "ENV", "mixed", "\"mixed'" },
        { "ENV", "one", "\"" },
        { "ENV", "empty", "" },
        { "ENV", "eq", "a=b" },
        { "env", "mixed case", "yes" },
        { "ENV", "dup", "first" },
        { "ENV", ";commented", "<default>" },
        { "ENV", "sjis", "\x83\x65\x83\x58\x83\x67" },
        { "ENV", "\x83\x41", "kana" },
        // A trail byte is not case-folded: 83 61 is another character.
        { "ENV", "\x83\x61", "<default>" },
        { "ENV", "only", "<default>" },
        { "Other", "only", "there" },
        { "Missing", "only", "<default>" },
    };
    TIniFile Ini(Name);
    for (const auto& C : Cases)
        EXPECT_EQ(Ini.ReadString(C.Section, C.Ident, "<default>"), C.Value) << C.Section << "/" << C.Ident;

    // " 5 " trims to 5; "abc" gives the default 0; an empty value gives the default 7; "0x10" is
    // read as hex, 16; a missing key gives 3.
    EXPECT_EQ(Ini.ReadInteger("ENV", "SPEED", 0), 5);
    EXPECT_EQ(Ini.ReadInteger("ENV", "bad", 0), 0);
    EXPECT_EQ(Ini.ReadInteger("ENV", "empty", 7), 7);
    EXPECT_EQ(Ini.ReadInteger("ENV", "hex", 0), 16);
    EXPECT_EQ(Ini.ReadInteger("ENV", "none", 3), 3);
}

TEST_F(IniFile, WindowsStyleRelativeName)
{
    const QString Saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    // The backslash relative name is resolved against the current directory, which is the
    // temporary directory here.
    TIniFile(".\\env.ini").WriteString("ENV", "ID", "me");
    // The old current directory is restored before checking, so a failed expectation cannot leave
    // it changed.
    QDir::setCurrent(Saved);
    EXPECT_EQ(ReadFile(Path), "[ENV]\r\nID=me\r\n");
}

TEST_F(IniFile, FailedWriteLeavesTheOldFileWhole)
{
    const std::string Old = "[ENV]\r\nID=old\r\nSPEED=1\r\n";
    WriteAll(Path, Old);
    TIniFile Ini(Name);

    // The directory cannot be written: no temporary file can be made.
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        // Scoped so that it ends before the directory's permissions are restored.
        TWithoutDacOverride Guard;
        try {
            Ini.WriteString("ENV", "ID", "new");
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& E) {
            // The error names the file being written.
            EXPECT_NE(E.Message().find(Name), std::string::npos) << E.Message();
        }
    }
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(ReadFile(Path), Old);

    // The write itself fails half-way (file size limit).
    rlimit Saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
    // SIGXFSZ is ignored so that passing the size limit fails the write instead of killing the
    // test process.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Saved;
    // Old size plus 4 bytes: the 200-byte value is cut off part way through writing.
    Small.rlim_cur = Old.size() + 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
    EXPECT_THROW(Ini.WriteString("ENV", "ID", std::string(200, 'x')), EInOutError);
    // The limit and the handler are restored before the checks.
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_EQ(ReadFile(Path), Old);
    // No temporary file is left behind: only env.ini, counting hidden files.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "env.ini" });

    // The file exists but cannot be read: reads give the default, and a
    // write raises rather than replace lines it never saw.
    ASSERT_TRUE(QFile::setPermissions(Path, QFile::WriteOwner));
    {
        TWithoutDacOverride Guard;
        // A file that cannot be read gives defaults, and a write raises instead of replacing lines
        // it never read.
        EXPECT_EQ(Ini.ReadString("ENV", "ID", "dflt"), "dflt");
        EXPECT_THROW(Ini.WriteString("ENV", "ID", "new"), EInOutError);
    }
    // Restored so that ReadFile can check the contents and the temporary directory can be removed.
    ASSERT_TRUE(QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(ReadFile(Path), Old);
}

class RegIniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test mode must be on before the storage path is redirected into Dir.
        ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
    }
    QTemporaryDir Dir;
    // The file that the key path below maps to inside the redirected storage.
    QString StorePath() const { return Dir.filePath("quorvel/tarnwick.conf"); }
};

TEST_F(RegIniFile, KeyExistsAfterOpeningAndValuesPersist)
{
    {
        TRegIniFile Reg("Software\\quorvel\\tarnwick");
        // Opening the key alone creates the store file.
        EXPECT_TRUE(QFile::exists(StorePath()));
        EXPECT_EQ(Reg.ReadString("setting", "agree", ""), "");
        // A missing value gives whichever default is passed.
        EXPECT_EQ(Reg.ReadString("setting", "agree", "none"), "none");
    }
    {
        TRegIniFile Reg("Software\\quorvel\\tarnwick");
        EXPECT_EQ(Reg.ReadString("setting", "agree", ""), "");
        Reg.WriteString("setting", "agree", "1");
        Reg.WriteString("setting", "name", "\x83\x65\x83\x58\x83\x67");
    }
    TRegIniFile Reg("Software\\quorvel\\tarnwick");
    EXPECT_EQ(Reg.ReadString("setting", "agree", ""), "1");
    // The Shift-JIS bytes come back from TRegIniFile unchanged.
    EXPECT_EQ(Reg.ReadString("setting", "name", ""), "\x83\x65\x83\x58\x83\x67");

    // Stored where QSettings("quorvel", "tarnwick") keeps group "setting".
    QSettings Direct("quorvel", "tarnwick");
    EXPECT_EQ(Direct.fileName(), StorePath());
    EXPECT_EQ(Direct.value("setting/agree").toString(), "1");
    // QSettings reads the same value as Unicode text, so the store holds it converted rather than
    // as raw bytes.
    EXPECT_EQ(Direct.value("setting/name").toString(), QStringLiteral("テスト"));
}
