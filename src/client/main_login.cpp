// The start page, the site logout and the site login.
//
// The login never submits the login page's own form: it reads the page's
// input elements and posts a body of its own, with the entered ID and
// password, to the login address and nowhere else.
#include "client/main.h"

#include "platform/sysutils.h"
#include "platform/webbrowser.h"
#include "textutil/jconvert.h"
#include "textutil/uHtmlParse.h"

#include <QTimer>
#include <vector>

namespace {
// The login page holds its form under this name.
const std::string LoginFormMarker = "name=\"login_form\"";

// Appends to Out the bytes after the first Key in Line, up to the end of the
// line or the first space, leaving out double quotes.
void AppendAfter(const std::string& Line, const std::string& Key, std::string& Out)
{
    const std::size_t At = Line.find(Key);
    if (At == std::string::npos)
        return;
    for (std::size_t I = At + Key.size(); I < Line.size() && Line[I] != ' '; ++I)
        if (Line[I] != '"')
            Out += Line[I];
}

// Names the login post sets itself.
bool IsOwnField(const std::string& Name)
{
    return Name == "login" || Name == "passwd" || Name == ".persistent" || Name == ".done";
}
} // namespace

void TfrmMain::Timer1Timer()
{
    Timer1->stop();
    WebBrowser1->Navigate(FSite.ReferralURL + HTTPEncode(FSite.TopURL));
}

TTask<bool> TfrmMain::yahooLogout()
{
    co_return co_await WaitNavigate(FSite.LogoutURL);
}

TTask<bool> TfrmMain::yahoologin(std::string UserID, std::string Password)
{
    try {
        const bool LoggedOut = co_await yahooLogout();
        if (!LoggedOut)
            co_return false;
        const bool Opened = co_await WaitNavigate(FSite.LoginURL);
        if (!Opened)
            co_return false;

        std::string Source;
        GetSource(Source);
        const std::string Page = EucToSjis(Source);
        if (Page.find(LoginFormMarker) == std::string::npos)
            co_return false;

        // The page's own inputs, in page order, from every form on it.
        std::string Body;
        THtmlParse Parser;
        Parser.SetText(Page);
        std::string Tag;
        std::vector<std::string> Attrs;
        while (Parser.NextToken(Tag, Attrs) != ptEnd) {
            if (Tag != "input" && Tag != "INPUT")
                continue;
            std::string Name;
            std::string Value;
            for (const std::string& Line : Attrs) {
                AppendAfter(Line, "name=", Name);
                AppendAfter(Line, "value=", Value);
            }
            if (Name.empty() || IsOwnField(Name))
                continue;
            if (!Body.empty())
                Body += "&";
            Body += Name + "=" + HTTPEncode(Value);
        }
        Body += "&.done=" + HTTPEncode(FSite.TopURL) + "&.persistent=y" + "&" + "login=" + HTTPEncode(UserID)
            + "&passwd=" + HTTPEncode(Password);

        co_return co_await WaitPost(FSite.LoginURL, Body);
    } catch (...) {
        // Every failure of the login is a plain False.
    }
    co_return false;
}
