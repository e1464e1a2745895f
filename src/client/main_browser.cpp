// The main window's use of its browser: the waits for a navigation or a post,
// the speed delay, the page source, the address box that follows the browser,
// the keyboard routing into the page, the browser toolbar and the auto-fill of
// the site's forms while monitoring runs.
#include "client/main.h"

#include "controls/KqEditEx.h"
#include "platform/forms.h"
#include "platform/poll.h"
#include "platform/sjis.h"
#include "platform/webbrowser.h"
#include "textutil/toolstd.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <iterator>

namespace {
// Header line of every form post body.
const std::string FormContentType = "Content-Type: application/x-www-form-urlencoded\r\n";

// Whether Object is the browser or one of its children.
bool InBrowser(const QObject* Object, const QObject* Browser)
{
    for (const QObject* O = Object; O; O = O->parent())
        if (O == Browser)
            return true;
    return false;
}

// Whether the ID and password may go into a form's inputs: the form posts
// (the values travel in the body, not in an address that a page's Referer
// could pass on), to the login host over https or to the bid address, and
// no control of it can send it elsewhere. An item page is partly written by
// its seller, so a form of the seller's own on it must not receive them.
// Every part of this is read natively, out of reach of the page's script.
bool PostsToSite(const THTMLElement& Form, const TSiteConfig& Site)
{
    if (Form.IsNil() || Form.method() != "post" || Form.ControlsRetarget())
        return false;
    const std::string Action = Form.action();
    return Site.IsLoginAddress(Action) || Site.IsBidAddress(Action);
}
} // namespace

// A wait: arm (flags cleared, time-out timer on, WaitFlag set) before the
// request is issued; then poll until the navigate-complete event, the
// time-out or the stop; disarm; the speed delay only after a completed wait.
void TfrmMain::ArmWait()
{
    NaviCompFlag = false;
    TimeOutFlag = false;
    TimerTimeout->start();
    WaitFlag = true;
}

void TfrmMain::DisarmWait()
{
    WaitFlag = false;
    TimerTimeout->stop();
}

TTask<bool> TfrmMain::AwaitCompletion()
{
    while (!NaviCompFlag) {
        co_await PollStep();
        if (TimeOutFlag || StopFlag)
            break;
    }
    DisarmWait();
    co_return !TimeOutFlag && !StopFlag;
}

TTask<bool> TfrmMain::FinishWait(std::function<void()> Warm)
{
    const bool Completed = co_await AwaitCompletion();
    if (!Completed)
        co_return false;
    co_await BrowserDelay(std::move(Warm), CompletedAt);
    co_return true;
}

TTask<bool> TfrmMain::WaitNavigate(std::string URL)
{
    ArmWait();
    try {
        WebBrowser1->SetSilent(true);
        WebBrowser1->Navigate(URL);
    } catch (...) {
        // A request the browser refuses ends the wait quietly.
        DisarmWait();
        co_return false;
    }
    co_return co_await FinishWait();
}

TTask<bool> TfrmMain::WaitPost(std::string URL, std::string PostData)
{
    ArmWait();
    try {
        WebBrowser1->Navigate2(URL, PostData, FormContentType);
    } catch (...) {
        // Disarmed; the caller sees the browser's error.
        DisarmWait();
        throw;
    }
    co_return co_await FinishWait();
}

TTask<> TfrmMain::BrowserDelay(std::function<void()> Warm, std::optional<TWaitMoment> From)
{
    std::uint32_t Ms = 0;
    switch (cboBrowserSpeed->currentIndex()) {
    case 0:
        Ms = 3000;
        break;
    case 1:
        Ms = 8000;
        break;
    case 2:
        Ms = 15000;
        break;
    default:
        co_return;
    }
    if (!Warm) {
        co_await WaitTask(Ms, {}, From);
        co_return;
    }
    TWarmUps WarmUps;
    co_await WaitTask(
        Ms,
        [&WarmUps, &Warm, Ms](std::uint32_t Passed) {
            if (WarmUps.Reached(static_cast<double>(Ms) - Passed))
                Warm();
        },
        From);
}

bool TfrmMain::TWarmUps::Reached(double MsLeft)
{
    bool Any = false;
    for (; FNext < std::size(WarmLeadsMs) && MsLeft <= WarmLeadsMs[FNext]; ++FNext)
        Any = true;
    return Any;
}

void TfrmMain::GetSource(std::string& Source)
{
    std::string Bytes;
    if (WebBrowser1->SourceBytes(Bytes))
        Source = Bytes;
}

// The application-wide event filter. Keys typed into the page reach it by
// ordinary dispatch. Backspace, Left and Right are also kept from every
// shortcut: their shortcut-override query is answered here, so neither the
// window's nor the engine's shortcuts can take them and they arrive at the
// page as plain key presses and releases (Backspace never goes back).
bool TfrmMain::MsgHandler(QObject* Receiver, QEvent* Event)
{
    if (!WebBrowser1 || Event->type() != QEvent::ShortcutOverride)
        return false;
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key != Qt::Key_Backspace && Key != Qt::Key_Left && Key != Qt::Key_Right)
        return false;
    if (!InBrowser(Receiver, WebBrowser1))
        return false;
    Event->accept();
    return true;
}

// The toolbar's history, stop and reload buttons: a browser that cannot do
// it now (nothing to go back to, nothing loading) is left as it is, silently.
namespace {
void TryBrowser(TWebBrowser* Browser, void (TWebBrowser::*Action)())
{
    try {
        (Browser->*Action)();
    } catch (const std::exception&) {
    }
}
} // namespace

void TfrmMain::SpeedButton1Click()
{
    TryBrowser(WebBrowser1, &TWebBrowser::GoBack);
}

void TfrmMain::bNxtClick()
{
    TryBrowser(WebBrowser1, &TWebBrowser::GoForward);
}

void TfrmMain::bStopClick()
{
    TryBrowser(WebBrowser1, &TWebBrowser::Stop);
}

void TfrmMain::bReloadClick()
{
    TryBrowser(WebBrowser1, &TWebBrowser::Refresh);
}

void TfrmMain::bIdouClick()
{
    WebBrowser1->Navigate(QToSjis(eURL->text()));
}

void TfrmMain::WebBrowser1NavigateComplete2(QWebFrame*, const QString&)
{
    eURL->setText(SjisToQ(WebBrowser1->LocationURL()));
    if (WaitFlag) {
        NaviCompFlag = true;
        WaitFlag = false;
        CompletedAt = TWaitMoment();
    }
}

// The browser refused to send the login post on to another address (a
// redirect that keeps the method): an armed wait ends at once, as its
// time-out would end it, so the login fails.
void TfrmMain::WebBrowser1NavigateError(QWebFrame*, const QString&)
{
    if (WaitFlag)
        TimerTimeoutTimer();
}

void TfrmMain::TimerTimeoutTimer()
{
    TimerTimeout->stop();
    TimeOutFlag = true;
}

// While monitoring runs, fills the known inputs of the page on display: the
// bid amount and quantity of a bid form, the account ID and password of a
// login form. The ID and password go only into pages of the site itself (the
// login host over https, the auction site's pages), never into another
// site's page that the user opens meanwhile, and there only into forms that
// post to the site.
void TfrmMain::WebBrowser1DocumentComplete(QWebFrame*, const QString&)
{
    if (!MonitorFlag)
        return;
    const std::unique_ptr<THTMLDocument> Document = WebBrowser1->Document();
    if (!Document)
        return;

    const std::string Page = WebBrowser1->LocationURL();
    const bool SitePage = FSite.IsLoginAddress(Page) || FSite.IsAuctionPage(Page);

    const THTMLElementCollection Inputs = Document->all().tags("INPUT");
    const int Count = Inputs.length();
    for (int I = 0; I < Count; ++I) {
        THTMLElement Element = Inputs.item(I);
        if (Element.IsNil() || Element.tagName() != "INPUT")
            continue;
        const std::string Type = Element.type();
        const std::string Name = Element.name();
        if (Type == "text" && Name == "Bid")
            Element.setValue(Kingaku);
        else if (Type == "text" && Name == "Quantity")
            Element.setValue("1");
        else if (Type == "text" && Name == "login" && SitePage && PostsToSite(Element.form(), FSite))
            Element.setValue(QToSjis(eID->text()));
        else if (Type == "password" && Name == "passwd" && SitePage && PostsToSite(Element.form(), FSite))
            Element.setValue(QToSjis(ePassword->text()));
    }
}
