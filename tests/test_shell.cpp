#include "platform/shell.h"

#include <QDesktopServices>
#include <QObject>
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

#include "test_shell.moc"
