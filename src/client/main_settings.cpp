// The settings file "env.ini" (account ID, browser speed) and the password
// file "Qzinit" (the password enciphered with Blowfish in CBC mode).
#include "client/main.h"

#include "cipher/BlowFish.h"
#include "cipher/CryptUtils.h"
#include "controls/KqEditEx.h"
#include "platform/forms.h"
#include "platform/inifiles.h"
#include "platform/savefile.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "textutil/toolstd.h"

#include <QComboBox>
#include <QFile>
#include <algorithm>
#include <memory>

namespace {
const char* const SettingsFileName = "./env.ini";
const char* const PasswordFileName = "Qzinit";

const std::string PasswordNotSaved
    = QToSjis(QStringLiteral("保存できない文字を含むため、パスワードは保存しませんでした."));

std::unique_ptr<TCryptCBC> PasswordCipher(const TSiteConfig& Site)
{
    return std::make_unique<TCryptCBC>(Site.PasswordKey, new TBlowFish, Site.PasswordIV.data(),
        static_cast<int>(Site.PasswordIV.size()), pmLength, true);
}

} // namespace

void TfrmMain::Read_ini()
{
    {
        TIniFile Ini(SettingsFileName);
        eID->setText(SjisToQ(Ini.ReadString("ENV", "ID", "")));
        const int Speed = Ini.ReadInteger("ENV", "SPEED", 0);
        // A number outside the items selects none (no speed delay).
        cboBrowserSpeed->setCurrentIndex(Speed >= 0 && Speed < cboBrowserSpeed->count() ? Speed : -1);
    }

    std::string Password;
    QFile F(QString::fromLatin1(PasswordFileName));
    if (F.exists()) {
        // Opened for reading and writing: a read-only file is an error at
        // start-up, like one that cannot be read.
        if (!F.open(QIODevice::ReadWrite))
            throw EInOutError(CannotOpenMessage(QString::fromLatin1(PasswordFileName)));
        const QByteArray Bytes = F.readAll();
        if (F.error() != QFileDevice::NoError)
            throw EInOutError(CannotOpenMessage(QString::fromLatin1(PasswordFileName)));
        F.close();
        try {
            Password = PassDecode(std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size())));
        } catch (...) {
            // Not a password file of this installation: gone, without a word.
            Password.clear();
            QFile::remove(QString::fromLatin1(PasswordFileName));
        }
    }
    ePassword->setText(SjisToQ(Password));
}

void TfrmMain::Save_ini()
{
    {
        TIniFile Ini(SettingsFileName);
        // A line break in a pasted ID would add lines to the file: it is
        // kept on one line, as the list keeps its values.
        Ini.WriteString("ENV", "ID", OneLine(QToSjis(eID->text())));
        Ini.WriteInteger("ENV", "SPEED", cboBrowserSpeed->currentIndex());
    }

    // Shift_JIS holds the password file's text: a password with a character
    // it has no form for would come back with "?" in its place, so the
    // stored password stays and the user is told.
    if (!SjisCanHold(ePassword->text())) {
        ShowMessage(PasswordNotSaved);
        return;
    }
    const std::string Bytes = PassEncode(QToSjis(ePassword->text()));
    // Readable by its owner only, and replaced whole: a failed save keeps
    // the previous file.
    ReplaceFile(
        QString::fromLatin1(PasswordFileName), Bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::string TfrmMain::PassEncode(const std::string& Password)
{
    const std::unique_ptr<TCryptCBC> Crypt = PasswordCipher(FSite);
    const int N = static_cast<int>(Password.size());
    std::string Out(static_cast<std::size_t>(Crypt->OutputSize(N)), '\0');
    Crypt->Encrypt(Password.data(), &Out[0], N);

    // Round trip: the file must read back to the password.
    std::string Check = Out;
    const int M = Crypt->Decrypt(Check.data(), &Check[0], static_cast<int>(Check.size()));
    Check.resize(static_cast<std::size_t>(std::clamp(M, 0, static_cast<int>(Check.size()))));
    if (Check != Password)
        AssertionFailed("main.cpp", 1235);
    return Out;
}

std::string TfrmMain::PassDecode(const std::string& Data)
{
    const std::unique_ptr<TCryptCBC> Crypt = PasswordCipher(FSite);
    const int N = static_cast<int>(Data.size());
    std::string Out(static_cast<std::size_t>(Crypt->OutputSize(N)), '\0');
    const int M = Crypt->Decrypt(Data.data(), &Out[0], N);
    if (M < 1)
        return {};
    Out.resize(static_cast<std::size_t>(std::min(M, N)));
    return Out;
}
