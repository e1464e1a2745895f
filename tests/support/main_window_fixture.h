// A fixture for tests of the main window: a fresh working directory per test,
// a per-user store of this test program only, message boxes answered through
// their hooks, and no real browser started.
#pragma once

#include "client/main.h"
#include "client/siteconfig.h"
#include "platform/forms.h"
#include "platform/shell.h"
#include "platform/sjis.h"
#include "support/helpers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

// The per-user store (QSettings in test mode) lives under $HOME: each test
// program gets a home of its own, so programs running side by side never
// see each other's consent value. Runs before main().
inline const bool HomeIsolated = [] {
    static QTemporaryDir Home(QDir::tempPath() + QStringLiteral("/tarnwick-home-XXXXXX"));
    if (Home.isValid())
        qputenv("HOME", Home.path().toLocal8Bit());
    return Home.isValid();
}();

inline TSiteConfig Site()
{
    // Nothing listens on port 1: the start page fails at once, no network.
    return TSiteConfig::Make("127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "111", "222", "333", "444",
        "http://page", "k7Rq2Wm9Tz4X", std::string("\x3A\x91\xC0\xF4\x5E\x2B\x7D\x68", 8));
}

inline void WriteFile(const QString& Name, const std::string& Bytes)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Bytes.data(), static_cast<qint64>(Bytes.size()));
}

// Whether the application was asked to end (Application().Terminate()).
// The request is then withdrawn and the application's loop run briefly, so
// that later windows and modal loops of this test program run normally.
inline bool TakeTerminateRequest()
{
    const bool Requested = Application().Terminated();
    Application().ClearTerminate();
    QTimer Timer;
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    Timer.start(20);
    QCoreApplication::exec();
    return Requested;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HomeIsolated);
        ASSERT_TRUE(Dir.isValid());
        OldCwd = QDir::currentPath();
        QDir::setCurrent(Dir.path());
        Store().clear();
        Store().sync();
        MessageBoxHooks::Reset();
        Opened.clear();
        SetShellOpenHandler([this](const std::string& URL) { Opened.push_back(URL); });
    }
    void TearDown() override
    {
        Window.reset();
        MessageBoxHooks::Reset();
        SetShellOpenHandler({});
        QDir::setCurrent(OldCwd);
    }

    static QSettings& Store()
    {
        static QSettings Settings(QStringLiteral("quorvel"), QStringLiteral("tarnwick"));
        return Settings;
    }
    static void SetConsent(const char* Value)
    {
        Store().setValue(QStringLiteral("setting/agree"), QString::fromUtf8(Value));
        Store().sync();
    }
    static QString Consent()
    {
        Store().sync();
        return Store().value(QStringLiteral("setting/agree"), QStringLiteral("<absent>")).toString();
    }

    // A main window started with consent already given.
    TfrmMain& Start()
    {
        SetConsent("1");
        Window = std::make_unique<TfrmMain>(Site());
        frmMain = Window.get();
        return *Window;
    }

    QTemporaryDir Dir;
    QString OldCwd;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Opened; // addresses given to the default browser
};

} // namespace fixture
