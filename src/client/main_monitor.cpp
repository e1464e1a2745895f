// The monitor: start and stop buttons, the loop that walks the reservation
// list pass after pass, and the bid sequence of one due row.
//
// Everything runs on the GUI thread. Every loop here polls. The loop and the
// sequence are tasks (poll.h) of the window's monitor job: a poll step
// suspends them and a 1 ms timer resumes them from whichever event loop
// runs, so the stop button, the browser's events, the timers and the list
// commands run between two steps, and a dialog or message box that the user
// opens meanwhile (the reservation editor, for one) holds nothing back.
#include "client/main.h"

#include "controls/KqEditEx.h"
#include "platform/forms.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "platform/webbrowser.h"
#include "textutil/jconvert.h"
#include "textutil/jstrm.h"
#include "textutil/toolstd.h"

#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Texts the monitor shows, writes or looks for, in Shift_JIS.
const std::string MsgNoRows = QToSjis(QStringLiteral("入札予約が1件もありません."));
const std::string MsgNeedAccount = QToSjis(QStringLiteral("Yahoo! JAPAN ID と　パスワードは入力必須です."));
const std::string MsgLoginFailed = QToSjis(QStringLiteral("ログイン処理失敗"));
const std::string StatusPreparing = QToSjis(QStringLiteral("準備中"));
const std::string StatusBidding = QToSjis(QStringLiteral("入札中"));
const std::string StatusDone = QToSjis(QStringLiteral("済"));
const std::string LoggedInMarker = "&logout=1";
const std::string BidFormMarker = "/check_passwd";

// The confirmation form's fields, in the order the post sends them.
const char* const ConfirmFields[]
    = { "Partial", "ItemID", "login", "cc", "Quantity", "Bid", "bidType", "a", "u" };

constexpr double MsPerDay = 86400000.0;

// The most poll steps a pass of the monitor loop takes over its rows. Up to
// this many rows, each row has a step of its own; a longer list has as many
// rows looked at per step as keep the pass within it, so that a pass over the
// longest list lasts about a second and a row late in it is reached soon
// after it falls due, while each step still looks at a handful of rows only.
constexpr int MaxStepsPerPass = 1000;

// What precedes the confirmation form's action address (after the bid prefix)
// in the answer page's source.
std::string ConfirmFormMarker(const std::string& BidURLPrefix)
{
    return "<form action=\"" + BidURLPrefix;
}

// The bid form of a page: the form holding the input element named
// "subbtn1" (the first element whose name or id that is, as the document's
// element collection gives it), and the address it posts to.
struct TBidForm {
    THTMLElement Form; // nil: no form to submit
    std::string Action;
};

// The bid form of the page on display, when its action address lies under
// the bid prefix; else none (also when the browser raises). Every step is a
// direct look-up in the engine, none a walk over the page's elements.
TBidForm FindBidForm(TWebBrowser& Browser, const TSiteConfig& Site)
{
    try {
        const std::unique_ptr<THTMLDocument> Document = Browser.Document();
        if (!Document)
            return {};
        const THTMLElement Button = Document->ElementByName("subbtn1");
        if (Button.IsNil() || Button.tagName() != "INPUT")
            return {};
        const THTMLElement Form = Button.form();
        if (Form.IsNil())
            return {};
        std::string Action = Form.action();
        if (!Site.IsBidAddress(Action))
            return {};
        return { Form, std::move(Action) };
    } catch (const std::exception&) {
        return {};
    }
}

// Whether a bid form found before still belongs to the page on display and
// still posts under the bid prefix (a script may have changed its action).
bool Current(TWebBrowser& Browser, const TBidForm& Bid, const TSiteConfig& Site)
{
    try {
        const std::unique_ptr<THTMLDocument> Document = Browser.Document();
        return Document && Document->Holds(Bid.Form) && Site.IsBidAddress(Bid.Form.action());
    } catch (const std::exception&) {
        return false;
    }
}

// Makes sure a connection to the host of URL is open; never fails the caller.
void Warm(TWebBrowser& Browser, const std::string& URL)
{
    if (URL.empty())
        return;
    try {
        Browser.Preconnect(URL);
    } catch (const std::exception&) {
    }
}

} // namespace

void TfrmMain::b1Click()
{
    if (Monitoring())
        return; // b1 is disabled while monitoring; one run at a time
    if (LvItemitiran->topLevelItemCount() == 0) {
        ShowMessage(MsgNoRows);
        return;
    }
    if (Trim(QToSjis(eID->text())).empty() || Trim(QToSjis(ePassword->text())).empty()) {
        ShowMessage(MsgNeedAccount);
        return;
    }

    // Monitoring: the run label, the buttons and the window's exit. Rows are
    // addressed by position for the whole run, so deleting is disabled and
    // header clicks do not sort while MonitorFlag is set.
    ShowMonitorState(true);
    StopFlag = false;
    MonitorFlag = true;

    // Back to idle however the loop ends. An error that left it then goes to
    // the application's default report, from the main loop: the report's
    // modal loop must not run inside the ending task.
    FMonitor->Start(main_proc(), [this](std::exception_ptr Error) {
        MonitorFlag = false;
        ShowMonitorState(false);
        if (Error)
            QTimer::singleShot(0, this, [Error] {
                try {
                    std::rethrow_exception(Error);
                } catch (const std::exception& E) {
                    Application().ShowException(E);
                } catch (...) {
                }
            });
        emit MonitorEnded();
    });
}

std::string TfrmMain::ConfirmationAddress(const std::string& Answer) const
{
    const std::string Action = ExtractAfter(Answer, ConfirmFormMarker(FSite.BidURLPrefix), "\"", "", "");
    if (Action.empty())
        return {};
    // The prefix ends inside a host name, so the action text decides the
    // rest of the host: an address that is not a bid host's (another host
    // behind user info, a longer host name) is treated as no form at all.
    std::string PostURL = FSite.BidURLPrefix + Action;
    return FSite.IsBidAddress(PostURL) ? PostURL : std::string();
}

bool TfrmMain::Monitoring() const
{
    return FMonitor && FMonitor->Running();
}

void TfrmMain::b2Click()
{
    StopFlag = true;
}

TTask<> TfrmMain::main_proc()
{
    const bool LoggedIn = co_await yahoologin(QToSjis(eID->text()), QToSjis(ePassword->text()));
    if (!LoggedIn) {
        ShowMessage(MsgLoginFailed);
        co_return;
    }
    // The top page is requested without waiting; the page judged here is the
    // one that answered the login post, still the current document because
    // no message is processed in between.
    WebBrowser1->Navigate(FSite.ReferralURL + HTTPEncode(FSite.TopURL));
    std::string Source;
    GetSource(Source);
    if (!Contains(EucToSjis(Source), LoggedInMarker)) {
        ShowMessage(MsgLoginFailed);
        co_return;
    }

    for (;;) {
        co_await PollStep();
        if (StopFlag)
            co_return;

        // The rows are looked at in list order, and a due row is bid before
        // the next one is looked at; rows added meanwhile wait for the next
        // pass.
        const int Count = LvItemitiran->topLevelItemCount();
        const int RowsPerStep = std::max(1, (Count + MaxStepsPerPass - 1) / MaxStepsPerPass);
        for (int I = 0; I < Count; ++I) {
            if (I % RowsPerStep == 0) {
                co_await PollStep();
                if (StopFlag)
                    break;
            }
            if (I >= LvItemitiran->topLevelItemCount())
                break;
            if (!JTrim(RowValue(I, ColStatus)).empty())
                continue;

            // Read afresh at every visit, so an edited row counts at once.
            TDateTime BidTime;
            try {
                BidTime = StrToDateTime(RowValue(I, ColDate) + " " + RowValue(I, ColTime));
            } catch (const EConvertError&) {
                continue;
            }
            if (Now() < IncMinute(BidTime, -1))
                continue;

            co_await Bid_Sequence(I, BidTime);
            lblINGblog->setText(QString());

            if (StopFlag) {
                if (RowValue(I, ColStatus) != StatusDone)
                    SetRowValue(I, ColStatus, std::string());
                break;
            }
            SetRowValue(I, ColStatus, StatusDone);
            // On its way to the disk at once, so a crash cannot bid the row again.
            SaveListQuietly();
        }
        if (StopFlag)
            co_return;

        const int After = LvItemitiran->topLevelItemCount();
        bool AllDone = true;
        for (int I = 0; I < After && AllDone; ++I)
            AllDone = Trim(RowValue(I, ColStatus)) == StatusDone;
        if (AllDone)
            co_return;
    }
}

TTask<> TfrmMain::Bid_Sequence(int Index, TDateTime BidTime)
{
    lblINGblog->setText(SjisToQ(RowValue(Index, ColTitle)));
    SetRowValue(Index, ColStatus, StatusPreparing);
    Kingaku = Trim(RowValue(Index, ColAmount));
    const std::string ItemURL = FSite.ReferralURL + HTTPEncode(Trim(RowValue(Index, ColAddress)));

    // The item page; the auto-fill puts the amount and quantity into its bid
    // form when it has finished loading.
    const bool Opened = co_await WaitNavigate(ItemURL);
    if (!Opened)
        co_return;
    std::string Source;
    GetSource(Source);
    std::string Text = EucToSjis(Source);
    if (!Contains(Text, LoggedInMarker)) {
        const bool LoggedInAgain = co_await yahoologin(QToSjis(eID->text()), QToSjis(ePassword->text()));
        if (!LoggedInAgain)
            co_return;
        const bool Reopened = co_await WaitNavigate(ItemURL);
        if (!Reopened)
            co_return;
        GetSource(Source);
        Text = EucToSjis(Source);
    }
    if (!Contains(Text, BidFormMarker))
        co_return; // the item takes no bid now (ended, for instance)

    // The bid form is looked up now, once the page has loaded, so the submit
    // moment costs no search through a page of any size. Shortly before that
    // moment a connection to the host the form posts to is made sure of, so
    // the bid pays no connection set-up on arrival.
    TBidForm Bid = FindBidForm(*WebBrowser1, FSite);
    const TDateTime SubmitTime = IncSecond(BidTime, -10);
    TWarmUps WarmUps;

    // Ten seconds before the bid time; at least one poll step even when that
    // moment has passed.
    for (;;) {
        co_await PollStep();
        if (StopFlag)
            break;
        const TDateTime Time = Now();
        if (Time >= SubmitTime)
            break;
        if (WarmUps.Reached((SubmitTime - Time) * MsPerDay)) {
            if (!Current(*WebBrowser1, Bid, FSite))
                Bid = FindBidForm(*WebBrowser1, FSite);
            Warm(*WebBrowser1, Bid.Action);
        }
    }
    if (StopFlag)
        co_return;

    SetRowValue(Index, ColStatus, StatusBidding);

    // The confirmation post places the bid: the row goes to disk as bidding,
    // a status the loop never visits, as soon as the bid form has left, so a
    // crash from then on cannot bid it again. Not before it has left: the
    // list's bytes are built on this thread. The list's writer does the
    // disk's work, so neither the speed delay nor the post waits for the
    // disk; on a disk that takes longer than the delay, the post leaves first.
    // The browser's only post after the submit is the bid form's (it sends
    // the submitted form nowhere else).
    bool Saved = false;
    const auto SaveBidding = [this, &Saved] {
        if (!Saved)
            SaveListQuietly();
        Saved = true;
    };
    QObject FormLeft; // heard only while this sequence runs
    connect(WebBrowser1, &TWebBrowser::PostSent, &FormLeft, SaveBidding);

    // Submit the bid form, armed like a wait: its answer's navigate-complete
    // event ends the wait. The form found before serves while it belongs to
    // the page on display and posts under the bid prefix; otherwise it is
    // looked up again. No form to submit (no document, no "subbtn1" input
    // element, no form holding it, a form that posts outside the bid prefix)
    // ends the attempt.
    ArmWait();
    bool Submitted = false;
    try {
        if (!Current(*WebBrowser1, Bid, FSite))
            Bid = FindBidForm(*WebBrowser1, FSite);
        if (!Bid.Form.IsNil()) {
            Bid.Form.submit();
            Submitted = true;
        }
    } catch (const std::exception&) {
        // The browser refused the submit.
    }
    if (!Submitted) {
        DisarmWait();
        co_return;
    }
    // Shortly before the confirmation post leaves (at the end of the speed
    // delay) its connection is made sure of: to the address the answer
    // page's confirmation form names, else to the bid form's host.
    const auto WarmConfirmation = [this, &Bid] {
        try {
            std::string Page;
            GetSource(Page);
            const std::string PostURL = ConfirmationAddress(Page);
            Warm(*WebBrowser1, PostURL.empty() ? Bid.Action : PostURL);
        } catch (const std::exception&) {
            // No page to read now: no warm-up.
        }
    };
    const bool Completed = co_await AwaitCompletion();
    if (!Completed)
        co_return;
    // The answer has come, so the form has left, told or not.
    SaveBidding();
    co_await BrowserDelay(WarmConfirmation, CompletedAt);

    // The confirmation form, read from the answer page as the site sent it
    // (not converted), so its values go back as the very bytes it holds.
    std::string Answer;
    GetSource(Answer);
    const std::string PostURL = ConfirmationAddress(Answer);
    if (PostURL.empty())
        co_return;

    std::string Body;
    for (const char* Field : ConfirmFields) {
        if (!Body.empty())
            Body += '&';
        Body += Field;
        Body += '=';
        Body += HTTPEncode(GetInputValue(Answer, std::string("name=\"") + Field + "\""));
    }
    co_await WaitPost(PostURL, Body);
}
