#include "platform/shell.h"

#include "platform/forms.h"
#include "platform/sjis.h"

#include <QDesktopServices>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Stands in for the default browser: Qt hands it the addresses it would open.
class TBrowserStandIn : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
public slots:
    void Open(const QUrl& Url) { Opened.push_back(Url); }
};
} // namespace

TEST(Shell, TheSeamReceivesTheAddressBytes)
{
    std::vector<std::string> Seen;
    SetShellOpenHandler([&Seen](const std::string& U) { Seen.push_back(U); });
    ShellOpen("http://r.example/servlet/referral?sid=1&vc_url=http%3A%2F%2Fa%2Fb");
    SetShellOpenHandler(nullptr);
    EXPECT_EQ(Seen,
        std::vector<std::string> { "http://r.example/servlet/referral?sid=1&vc_url=http%3A%2F%2Fa%2Fb" });
}

TEST(Shell, WithoutTheSeamTheDesktopOpensTheAddressUnchanged)
{
    TBrowserStandIn Browser;
    QDesktopServices::setUrlHandler("http", &Browser, "Open");
    ShellOpen(
        "http://r.example/servlet/referral?sid=1&pid=2&vc_url=http%3A%2F%2Fa.b%2Fc%3Fd%3D1%26e%3D%82%A0");
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(Browser.Opened.size(), 1u);
    EXPECT_EQ(Browser.Opened[0].toEncoded(),
        "http://r.example/servlet/referral?sid=1&pid=2&vc_url=http%3A%2F%2Fa.b%2Fc%3Fd%3D1%26e%3D%82%A0");
}

TEST(Shell, ALaunchThatFailsIsReported)
{
    // No launcher and no browser to be found: an empty search path, and none
    // of the variables that name a browser.
    QTemporaryDir Empty;
    const QByteArray Path = qgetenv("PATH");
    qputenv("PATH", Empty.path().toLocal8Bit());
    for (const char* Name : { "BROWSER", "DEFAULT_BROWSER" })
        qunsetenv(Name);
    MessageBoxHooks::Reset();
    MessageBoxHooks::SetNextAnswer(mrOk);
    ShellOpen("http://r.example/servlet/referral?sid=1");
    qputenv("PATH", Path);
    ASSERT_EQ(MessageBoxHooks::Log().size(), 1u);
    EXPECT_EQ(SjisToQ(MessageBoxHooks::Log()[0].Text), QStringLiteral("既定のブラウザを開けませんでした."));
    MessageBoxHooks::Reset();
}

#include "test_shell.moc"
