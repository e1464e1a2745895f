#include "platform/shell.h"

#include "platform/sjis.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace {
std::function<void(const std::string&)>& Handler()
{
    static std::function<void(const std::string&)> H;
    return H;
}
} // namespace

void SetShellOpenHandler(std::function<void(const std::string&)> H)
{
    Handler() = std::move(H);
}

void ShellOpen(const std::string& URL)
{
    if (Handler()) {
        Handler()(URL);
        return;
    }
    // The address as text, its %XX escapes kept as they are; whether the
    // browser could be started is not looked at.
    QDesktopServices::openUrl(QUrl(SjisToQ(URL), QUrl::TolerantMode));
}
