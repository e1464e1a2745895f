#include "platform/shell.h"

#include "platform/forms.h"
#include "platform/sjis.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace {
const std::string MsgNoBrowser = QToSjis(QStringLiteral("既定のブラウザを開けませんでした."));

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
    // The address as text, its %XX escapes kept as they are. A desktop
    // without a launcher (xdg-open) would otherwise do nothing, silently.
    if (!QDesktopServices::openUrl(QUrl(SjisToQ(URL), QUrl::TolerantMode))) {
        ShowMessage(MsgNoBrowser);
    }
}
