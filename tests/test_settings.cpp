// The settings file and the password file: defaults, the speed, the
// password file's sizes, owner-only rights, and files it cannot read.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "support/main_window_fixture.h"
#include "support/permissions.h"
#include "support/watchdog.h"

#include "config.h"

#include <QComboBox>
#include <QFileInfo>

#include <unistd.h>

using namespace fixture;

namespace {

class Settings : public MainWindowTest {
protected:
    // Closes the window the orderly way, which writes both files.
    void CloseAndRestart()
    {
        ASSERT_TRUE(Window->close());
        Window.reset();
        Start();
    }
};

// The password file under the build's own key and IV (config.h), against
// bytes computed apart from this code (Blowfish-CBC of OpenSSL's libcrypto
// with the 12-byte key, the padding bytes 05 added by hand).
TEST_F(Settings, PasswordFileUnderTheBuildsKeyAndIVIsAKnownAnswer)
{
    if (std::string(TARNWICK_PASSWORD_KEY) != "k7Rq2Wm9Tz4X"
        || std::string(TARNWICK_PASSWORD_IV) != "3A91C0F45E2B7D68")
        GTEST_SKIP() << "the build's key or IV is not the default the answer was computed for";
    const TSiteConfig Build = TSiteConfig::FromBuild();
    TSiteConfig Local = Site();
    Local.PasswordKey = Build.PasswordKey;
    Local.PasswordIV = Build.PasswordIV;
    SetConsent("1");
    Window = std::make_unique<TfrmMain>(Local);
    frmMain = Window.get();
    Window->ePassword->setText(QStringLiteral("Pass-word 1"));
    ASSERT_TRUE(Window->close());
    EXPECT_EQ(ReadFile("Qzinit"),
        std::string("\x88\x1A\x8C\x56\x9C\x5D\x63\x69\xEA\x26\xEA\xAF\x92\x30\x7C\xAE", 16));
}

TEST_F(Settings, FirstRunDefaultsAndWhatTheCloseWrites)
{
    TfrmMain& W = Start();
    EXPECT_TRUE(W.eID->text().isEmpty());
    EXPECT_EQ(W.cboBrowserSpeed->currentIndex(), 0);
    EXPECT_TRUE(W.ePassword->text().isEmpty());
    EXPECT_TRUE(W.close());
    const std::string Ini = ReadFile("env.ini");
    EXPECT_NE(Ini.find("[ENV]"), std::string::npos);
    EXPECT_NE(Ini.find("SPEED=0"), std::string::npos);
    EXPECT_EQ(ReadFile("Qzinit").size(), 8u);
    EXPECT_EQ(QFileInfo("Qzinit").permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(Settings, IdSpeedAndPasswordComeBack)
{
    struct Case {
        QString Password;
        std::size_t FileSize;
    } Cases[] = {
        { QStringLiteral("1234567"), 8 },
        { QStringLiteral("12345678"), 16 },
        { QStringLiteral("123456789012345"), 16 },
        { QStringLiteral("1234567890123456"), 24 },
        { QStringLiteral("パス word"), 16 },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Password.toStdString());
        TfrmMain& W = Start();
        W.eID->setText(QStringLiteral("my_id"));
        W.cboBrowserSpeed->setCurrentIndex(2);
        W.ePassword->setText(C.Password);
        CloseAndRestart();
        EXPECT_EQ(ReadFile("Qzinit").size(), C.FileSize);
        EXPECT_EQ(Window->eID->text(), QStringLiteral("my_id"));
        EXPECT_EQ(Window->cboBrowserSpeed->currentIndex(), 2);
        EXPECT_EQ(Window->ePassword->text(), C.Password);

        // The same password saved again gives the same file.
        const std::string First = ReadFile("Qzinit");
        CloseAndRestart();
        EXPECT_EQ(ReadFile("Qzinit"), First);
        Window.reset();
    }
}

TEST_F(Settings, APastedIdStaysOnItsLine)
{
    // Line breaks would add lines of their own to the file.
    TfrmMain& W = Start();
    W.eID->setText(QStringLiteral("me\r\n[ENV]\rSPEED=2\nID=other"));
    W.cboBrowserSpeed->setCurrentIndex(1);
    CloseAndRestart();
    const std::string Ini = ReadFile("env.ini");
    EXPECT_NE(Ini.find("ID=me [ENV] SPEED=2 ID=other\r\n"), std::string::npos) << Ini;
    EXPECT_EQ(Ini.find("\nSPEED=2"), std::string::npos) << Ini;
    EXPECT_EQ(Window->eID->text(), QStringLiteral("me [ENV] SPEED=2 ID=other"));
    EXPECT_EQ(Window->cboBrowserSpeed->currentIndex(), 1);
}

TEST_F(Settings, APasswordShiftJisCannotHoldIsNotSavedOverTheStoredOne)
{
    TfrmMain& W = Start();
    W.ePassword->setText(QStringLiteral("stored pw"));
    CloseAndRestart();
    const std::string Stored = ReadFile("Qzinit");

    // A character without a Shift_JIS form (it would be saved as "?"):
    // the user is told, in Japanese, and the stored file stays.
    for (const QString& Password :
        { QStringLiteral("pw\U0001F600"), QStringLiteral("caf\u00E9"), QStringLiteral("\u20AC5") }) {
        SCOPED_TRACE(Password.toStdString());
        Window->ePassword->setText(Password);
        Window->eID->setText(QStringLiteral("new id"));
        MessageBoxHooks::Reset();
        MessageBoxHooks::SetNextAnswer(mrOk);
        CloseAndRestart();
        ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
        EXPECT_EQ(
            MessageBoxHooks::Log()[0].Text, S("保存できない文字を含むため、パスワードは保存しませんでした."));
        EXPECT_EQ(ReadFile("Qzinit"), Stored);
        EXPECT_EQ(Window->ePassword->text(), QStringLiteral("stored pw"));
        EXPECT_EQ(Window->eID->text(), QStringLiteral("new id")); // the settings file is still written
    }
    // Japanese text that Shift_JIS holds is saved as before.
    Window->ePassword->setText(QStringLiteral("パス①"));
    MessageBoxHooks::Reset();
    CloseAndRestart();
    EXPECT_TRUE(MessageBoxHooks::Log().empty());
    EXPECT_EQ(Window->ePassword->text(), QStringLiteral("パス①"));
}

TEST_F(Settings, SpeedValues)
{
    struct Case {
        const char* Stored;
        int Index;
        const char* WrittenBack;
    } Cases[] = {
        { "SPEED=1", 1, "SPEED=1" },
        { "SPEED=5", -1, "SPEED=-1" },
        { "SPEED=-1", -1, "SPEED=-1" },
        { "SPEED=fast", 0, "SPEED=0" },
        { "ID=x", 0, "SPEED=0" },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Stored);
        WriteFile("env.ini", std::string("[ENV]\r\n") + C.Stored + "\r\n");
        TfrmMain& W = Start();
        EXPECT_EQ(W.cboBrowserSpeed->currentIndex(), C.Index);
        EXPECT_TRUE(W.close());
        EXPECT_NE(ReadFile("env.ini").find(C.WrittenBack), std::string::npos) << ReadFile("env.ini");
        Window.reset();
    }
}

TEST_F(Settings, PasswordFilesItCannotUse)
{
    // Deciphering runs on this thread, inside the window's start-up: one
    // that loops or blocks on a file it cannot use must not hang the test.
    const TWatchdog Bound("deciphering the password files", std::chrono::seconds(20));

    // A file of another installation's key (16 bytes, deciphers to something).
    std::string OtherKey;
    {
        TSiteConfig Other = Site();
        Other.PasswordKey = "Zz9Yy8Xx7Ww6";
        SetConsent("1");
        TfrmMain OtherWindow(Other);
        OtherKey = OtherWindow.PassEncode("secret-password");
    }
    ASSERT_EQ(OtherKey.size(), 16u);

    struct Case {
        const char* Name;
        std::string File;
        bool Kept;
    } Cases[] = {
        { "cut to 12 bytes: deleted", std::string(12, 'x'), false },
        { "0 bytes: kept", "", true },
        { "under another key: kept", OtherKey, true },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile("Qzinit", C.File);
        TfrmMain& W = Start();
        EXPECT_TRUE(MessageBoxHooks::Log().empty());
        EXPECT_EQ(QFile::exists("Qzinit"), C.Kept);
        const std::string Password = QToSjis(W.ePassword->text());
        EXPECT_LE(Password.size(), C.File.size());
        if (!C.Kept) {
            EXPECT_TRUE(Password.empty());
        }
        EXPECT_NE(Password, "secret-password");

        // The close writes a file of this installation from what the box holds.
        EXPECT_TRUE(W.close());
        EXPECT_EQ(W.PassDecode(ReadFile("Qzinit")), Password);
        Window.reset();
        QFile::remove("Qzinit");
    }
}

TEST_F(Settings, ReadOnlyPasswordFileIsAnErrorAtStart)
{
    // The password file is opened for reading and writing: a read-only one
    // stops the start-up with the I/O error after the ID and the speed.
    WriteFile("env.ini", "[ENV]\r\nID=me\r\nSPEED=2\r\n");
    {
        TfrmMain& W = Start();
        W.ePassword->setText(QStringLiteral("pw"));
        ASSERT_TRUE(W.close());
        Window.reset();
    }
    ASSERT_TRUE(QFile::setPermissions("Qzinit", QFileDevice::ReadOwner));
    MessageBoxHooks::Reset();
    MessageBoxHooks::SetNextAnswer(mrOk);
    {
        TWithoutDacOverride Guard;
        Start();
    }
    EXPECT_EQ(MessageBoxHooks::Log().size(), 1u);
    EXPECT_EQ(Window->eID->text(), QStringLiteral("me"));
    EXPECT_EQ(Window->cboBrowserSpeed->currentIndex(), 2);
    EXPECT_TRUE(Window->ePassword->text().isEmpty());
    EXPECT_TRUE(QFile::exists("Qzinit"));
    Window.reset();
    QFile::setPermissions("Qzinit", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(Settings, PasswordFileIsOwnerOnlyEvenWhenItWasNot)
{
    WriteFile("Qzinit", "");
    QFile::setPermissions("Qzinit",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    TfrmMain& W = Start();
    W.ePassword->setText(QStringLiteral("pw"));
    EXPECT_TRUE(W.close());
    EXPECT_EQ(QFileInfo("Qzinit").permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
