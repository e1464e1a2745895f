// The main window's browser, end to end against the local site: the start
// page, the toolbar and the address box, the waits and their speed delay, the
// page source, the keyboard routing, the auto-fill and "表示中ページを追加".
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/poll.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "platform/webbrowser.h"
#include "support/window.h"
#include "textutil/toolstd.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebFrame>
#include <cstdint>

namespace {

class Browser : public TWindowTest {
protected:
    std::string Page(int N) const { return Site().AuctionUrl("/page/" + std::to_string(N)); }
    int Served(const QString& Path) const { return Site().Requests(Path).size(); }
};

TEST_F(Browser, StartPageOpensOnceThroughTheReferralRedirect)
{
    const std::string Top = Site().AuctionUrl("/");
    Main().Timer1->start();
    ASSERT_TRUE(PumpUntil([&] { return AddressBox() == Top; }));
    EXPECT_FALSE(Main().Timer1->isActive());

    const QList<TSiteRequest> All = Site().Requests();
    ASSERT_GE(All.size(), 2);
    EXPECT_EQ(All[0].Role, "referral");
    EXPECT_EQ(All[0].Path.toStdString(),
        "/servlet/referral?sid=1001&pid=2001&vc_url=http%3A%2F%2F127.0.0.1%3A"
            + std::to_string(Site().AuctionPort()) + "%2F");
    EXPECT_EQ(All[1].Role, "auction");
    EXPECT_EQ(All[1].Path, "/");
    Pump(100);
    EXPECT_EQ(Site().Requests("/servlet/referral").size(), 1);
}

TEST_F(Browser, ToolbarNavigatesAndTheAddressBoxFollows)
{
    ASSERT_TRUE(RunToEnd(Main().WaitNavigate(Page(1))));
    ASSERT_TRUE(RunToEnd(Main().WaitNavigate(Page(2))));
    EXPECT_EQ(AddressBox(), Page(2));

    Main().SpeedButton1->click();
    ASSERT_TRUE(PumpUntil([&] { return AddressBox() == Page(1); }));
    Main().bNxt->click();
    ASSERT_TRUE(PumpUntil([&] { return AddressBox() == Page(2); }));

    // Reload asks the site again.
    ASSERT_TRUE(PumpUntil([&] { return Served("/page/2") == 1; }));
    Main().bReload->click();
    ASSERT_TRUE(PumpUntil([&] { return Served("/page/2") == 2; }));
    EXPECT_EQ(AddressBox(), Page(2));

    // "移動" opens the address box's text as typed.
    Main().eURL->setText(SjisToQ(Page(3)));
    Main().bIdou->click();
    ASSERT_TRUE(PumpUntil([&] { return Served("/page/3") == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return AddressBox() == Page(3); }));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Browser, ToolbarButtonsWithNothingToDo)
{
    for (QToolButton* Button : { Main().SpeedButton1, Main().bNxt, Main().bStop, Main().bReload }) {
        SCOPED_TRACE(Button->objectName().toStdString());
        Button->click();
        Pump(50);
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(Site().Requests().isEmpty());
    }

    // "移動" with an address the browser refuses: the default error report.
    Main().show();
    Main().eURL->setText("not an address");
    QTest::mouseClick(Main().bIdou, Qt::LeftButton);
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(Browser, WaitNavigateCompletes)
{
    EXPECT_FALSE(Main().WebBrowser1->Silent());
    EXPECT_TRUE(RunToEnd(Main().WaitNavigate(Page(1))));
    EXPECT_TRUE(Main().WebBrowser1->Silent()); // no dialogs of the page from now on
    EXPECT_TRUE(Main().NaviCompFlag);
    EXPECT_FALSE(Main().WaitFlag);
    EXPECT_FALSE(Main().TimeOutFlag);
    EXPECT_FALSE(Main().TimerTimeout->isActive());
    EXPECT_EQ(AddressBox(), Page(1));
}

// What ends a wait early: the time-out, the stop request (set before the
// wait or during it) and a navigation the user starts from the toolbar.
TEST_F(Browser, WaitEndsByTimeOutStopOrAnyNavigation)
{
    const std::string Hang = Site().AuctionUrl("/hang");
    Main().TimerTimeout->setInterval(300);
    EXPECT_FALSE(RunToEnd(Main().WaitNavigate(Hang)));
    EXPECT_TRUE(Main().TimeOutFlag);
    EXPECT_FALSE(Main().TimerTimeout->isActive());
    EXPECT_FALSE(Main().WaitFlag);
    EXPECT_FALSE(RunToEnd(Main().WaitPost(Hang, "a=1")));
    EXPECT_TRUE(Main().TimeOutFlag);
    EXPECT_FALSE(Main().TimerTimeout->isActive());
    Main().TimerTimeout->setInterval(60000);

    // Stop already requested: the request still goes out.
    Main().StopFlag = true;
    EXPECT_FALSE(RunToEnd(Main().WaitNavigate(Page(4))));
    EXPECT_FALSE(Main().TimerTimeout->isActive());
    EXPECT_TRUE(PumpUntil([&] { return Served("/page/4") == 1; }));

    // Stop during the wait.
    Main().StopFlag = false;
    QTimer::singleShot(200, &Main(), [this] { Main().StopFlag = true; });
    EXPECT_FALSE(RunToEnd(Main().WaitNavigate(Hang)));
    EXPECT_FALSE(Main().TimeOutFlag);
    Main().StopFlag = false;

    // Any navigate-complete ends an armed wait as completed.
    QTimer::singleShot(200, &Main(), [this] {
        Main().eURL->setText(SjisToQ(Page(5)));
        Main().bIdou->click();
    });
    EXPECT_TRUE(RunToEnd(Main().WaitNavigate(Hang)));
    EXPECT_EQ(AddressBox(), Page(5));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Browser, RequestTheBrowserRefuses)
{
    // WaitNavigate: False, quietly; WaitPost: the error goes to the caller.
    // Either way the wait is disarmed.
    EXPECT_FALSE(RunToEnd(Main().WaitNavigate("not an address")));
    EXPECT_FALSE(Main().WaitFlag);
    EXPECT_FALSE(Main().TimerTimeout->isActive());
    EXPECT_THROW(RunToEnd(Main().WaitPost("not an address", "a=1")), std::exception);
    EXPECT_FALSE(Main().WaitFlag);
    EXPECT_FALSE(Main().TimerTimeout->isActive());
    EXPECT_TRUE(Messages().empty());

    // The next wait gets its full time and completes.
    EXPECT_TRUE(RunToEnd(Main().WaitNavigate(Page(1))));
}

TEST_F(Browser, WaitPostSendsTheBodyByteForByte)
{
    const std::string Body = std::string("a=1&b=%41+&c=") + "\x82\xa0" + "&d=\x01z";
    ASSERT_TRUE(RunToEnd(Main().WaitPost(Site().AuctionUrl("/echo"), Body)));
    EXPECT_FALSE(Main().WebBrowser1->Silent()); // a post leaves it as it was
    ASSERT_TRUE(PumpUntil([&] { return Served("/echo") == 1; }));
    const TSiteRequest Post = Site().Requests("/echo").first();
    EXPECT_EQ(Post.Method, "POST");
    EXPECT_EQ(Post.Body.toStdString(), Body);
    EXPECT_EQ(Post.Header("Content-Type"), "application/x-www-form-urlencoded");
}

// The speed delay, measured on a fake clock: every reading advances it by
// 50 ms, so a delay of D ms takes about D/50 readings and no real time.
class SpeedDelay : public Browser {
protected:
    void SetUp() override
    {
        Browser::SetUp();
        SetWaitTickSource([this] { return Tick += 50; });
    }
    void TearDown() override
    {
        SetWaitTickSource({});
        Browser::TearDown();
    }
    // Fake milliseconds that F spent in Wait.
    template <class F> std::uint32_t Delay(F&& Run)
    {
        const std::uint32_t Start = Tick;
        Run();
        return Tick - Start;
    }
    std::uint32_t Tick = 1000;
};

// The browser speeds and their delays (none when no speed is selected).
const struct TSpeedCase {
    int Index;
    std::uint32_t Ms;
} SpeedCases[] = { { -1, 0 }, { 0, 3000 }, { 1, 8000 }, { 2, 15000 } };

TEST_F(SpeedDelay, ByTheSelectedSpeed)
{
    for (const TSpeedCase& C : SpeedCases) {
        SCOPED_TRACE(C.Index);
        Main().cboBrowserSpeed->setCurrentIndex(C.Index);
        const std::uint32_t Spent = Delay([&] { RunToEnd(Main().BrowserDelay()); });
        if (C.Ms == 0) {
            EXPECT_EQ(Spent, 0u);
        } else {
            EXPECT_GE(Spent, C.Ms);
            EXPECT_LE(Spent, C.Ms + 150);
        }
    }
}

// The warm-up moments within a delay: WarmLeadsMs (2000 and 500 ms) before
// its end, those that fit in it, each once; the delay's length stays.
TEST_F(SpeedDelay, WarmsUpShortlyBeforeItsEndWithoutChangingIt)
{
    for (const TSpeedCase& C : SpeedCases) {
        SCOPED_TRACE(C.Index);
        Main().cboBrowserSpeed->setCurrentIndex(C.Index);
        std::vector<std::uint32_t> Warmed; // fake ms into the delay
        std::uint32_t Start = Tick;
        const std::uint32_t Spent = Delay([&] {
            Start = Tick;
            RunToEnd(Main().BrowserDelay([&] { Warmed.push_back(Tick - Start); }));
        });
        if (C.Ms == 0) {
            EXPECT_EQ(Spent, 0u);
            EXPECT_TRUE(Warmed.empty());
            continue;
        }
        EXPECT_GE(Spent, C.Ms);
        EXPECT_LE(Spent, C.Ms + 150);
        ASSERT_EQ(Warmed.size(), 2u);
        EXPECT_GE(Warmed[0], C.Ms - 2000);
        EXPECT_LE(Warmed[0], C.Ms - 2000 + 100);
        EXPECT_GE(Warmed[1], C.Ms - 500);
        EXPECT_LE(Warmed[1], C.Ms - 500 + 100);
    }
}

TEST_F(SpeedDelay, OnlyAfterACompletedWait)
{
    Main().cboBrowserSpeed->setCurrentIndex(1);
    EXPECT_GE(Delay([&] { EXPECT_TRUE(RunToEnd(Main().WaitNavigate(Page(1)))); }), 8000u);
    EXPECT_GE(
        Delay([&] { EXPECT_TRUE(RunToEnd(Main().WaitPost(Site().AuctionUrl("/echo"), "x=1"))); }), 8000u);

    // No delay after a stopped or timed-out wait: at most the one reading of
    // the clock that the navigate-complete event takes, should the page come
    // before the wait has seen the stop. The last event's moment is taken
    // afresh before each, so that a delay run wrongly would last its length.
    Main().StopFlag = true;
    Main().CompletedAt = TWaitMoment();
    EXPECT_LE(Delay([&] { EXPECT_FALSE(RunToEnd(Main().WaitNavigate(Page(2)))); }), 50u);
    Main().StopFlag = false;
    Main().TimerTimeout->setInterval(200);
    Main().CompletedAt = TWaitMoment();
    EXPECT_EQ(Delay([&] { EXPECT_FALSE(RunToEnd(Main().WaitNavigate(Site().AuctionUrl("/hang")))); }), 0u);
}

TEST_F(Browser, GetSourceGivesTheBytesTheSiteSent)
{
    std::string Source = "kept";
    Main().GetSource(Source);
    EXPECT_EQ(Source, "kept"); // nothing loaded yet

    ASSERT_TRUE(Load(Site().AuctionUrl("/item/42")));
    Main().GetSource(Source);
    const TSiteRequest Item = Site().Requests("/item/42").first();
    EXPECT_EQ(Source, Item.Response.toStdString());
    EXPECT_NE(Source.find("&amp;"), std::string::npos); // markup unchanged, EUC-JP
}

// Backspace, Left and Right typed into the page reach the page and no
// shortcut: they edit a text input, and on the page body Backspace neither
// goes back nor triggers a shortcut of the window.
TEST_F(Browser, EditingKeysReachThePageOnly)
{
    Main().show();
    QApplication::setActiveWindow(&Main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    int Shortcuts = 0;
    for (int Key : { Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Right }) {
        auto* S = new QShortcut(QKeySequence(Key), &Main());
        QObject::connect(S, &QShortcut::activated, [&] { ++Shortcuts; });
    }

    ASSERT_TRUE(Load(Page(1)));
    ASSERT_TRUE(Load(Site().AuctionUrl("/form")));
    TWebBrowser* View = Main().WebBrowser1;
    View->setFocus();
    View->page()->mainFrame()->evaluateJavaScript(
        "var e = document.getElementById('bid1'); e.focus(); e.setSelectionRange(3, 3);");

    QTest::keyClick(View, Qt::Key_Backspace); // "100" -> "10"
    QTest::keyClick(View, Qt::Key_Left);
    QTest::keyClicks(View, "X"); // "1X0"
    QTest::keyClick(View, Qt::Key_Right);
    QTest::keyClicks(View, "Y");
    EXPECT_EQ(InputValue("Bid"), "1X0Y");

    View->page()->mainFrame()->evaluateJavaScript("document.activeElement.blur()");
    for (int Key : { Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Right })
        QTest::keyClick(View, static_cast<Qt::Key>(Key));
    Pump(300);
    EXPECT_EQ(AddressBox(), Site().AuctionUrl("/form"));
    EXPECT_EQ(Served("/page/1"), 1);
    EXPECT_EQ(Shortcuts, 0);

    // Elsewhere in the window the shortcuts still work.
    Main().LvItemitiran->setFocus();
    QTest::keyClick(Main().LvItemitiran, Qt::Key_Backspace);
    EXPECT_EQ(Shortcuts, 1);
}

// The auto-fill: only while monitoring, by exact type and name, with the
// amount of the reservation being bid; the ID and password only into the
// site's own pages.
TEST_F(Browser, AutoFillOnlyWhileMonitoring)
{
    Main().eID->setText("tarn_user");
    Main().ePassword->setText("secret");
    ASSERT_TRUE(Load(Site().AuctionUrl("/item/fill/7")));
    Pump(100);
    EXPECT_EQ(InputValue("Bid"), "");
    EXPECT_EQ(InputValue("Quantity"), "");
    EXPECT_EQ(InputValue("login"), "");
    EXPECT_EQ(InputValue("passwd"), "");

    Main().MonitorFlag = true;
    Main().Kingaku = "1500";
    ASSERT_TRUE(Load(Site().AuctionUrl("/item/fill/7")));
    ASSERT_TRUE(PumpUntil([&] { return InputValue("passwd") == "secret"; }));
    EXPECT_EQ(InputValue("Bid", 0), "1500"); // the text input "Bid"
    EXPECT_EQ(InputValue("Bid", 1), "h1"); // a hidden "Bid"
    EXPECT_EQ(InputValue("bid"), "lower"); // another case
    EXPECT_EQ(InputValue("Quantity", 0), "1");
    EXPECT_EQ(InputValue("Quantity", 1), "1");
    EXPECT_EQ(InputValue("login"), "tarn_user");
}

TEST_F(Browser, AutoFillKeepsTheAccountOutOfOtherSitesPages)
{
    Main().MonitorFlag = true;
    Main().Kingaku = "2500";
    Main().ePassword->setText("secret");
    // The bid host's port makes it another site here.
    ASSERT_TRUE(Load("http://" + Site().BidHost() + "/form"));
    ASSERT_TRUE(PumpUntil([&] { return InputValue("Quantity", 1) == "1"; }));
    EXPECT_EQ(InputValue("Bid"), "2500");
    EXPECT_EQ(InputValue("passwd"), "");
}

// The ID and password go only into forms that post to the site: the login
// form to the login host over https, the bid form to the bid host; never into
// the forms a seller writes into an item page ahead of the bid form.
TEST_F(Browser, AutoFillKeepsTheAccountOutOfFormsPostingElsewhere)
{
    Main().MonitorFlag = true;
    Main().Kingaku = "3000";
    Main().eID->setText("tarn_user");
    Main().ePassword->setText("secret");

    ASSERT_TRUE(Load(Site().AuctionUrl("/item/seller/8")));
    // In page order: the seller's form to another host, the seller's form to
    // a host other than the login host over https, the bid form.
    ASSERT_TRUE(PumpUntil([&] { return InputValue("passwd", 2) == "secret"; }));
    EXPECT_EQ(InputValue("login", 2), "tarn_user");
    for (int Seller : { 0, 1 }) {
        SCOPED_TRACE(Seller);
        EXPECT_EQ(InputValue("login", Seller), "");
        EXPECT_EQ(InputValue("passwd", Seller), "");
    }
    EXPECT_EQ(InputValue("Bid"), "3000");

    ASSERT_TRUE(Load(Site().LoginUrl("/config/login", true)));
    ASSERT_TRUE(PumpUntil([&] { return InputValue("passwd") == "secret"; }));
    EXPECT_EQ(InputValue("login"), "tarn_user");
}

// The forms the engine would send elsewhere, or with the account in their
// address, get no ID or password, however the page looks to its own script:
// a seller's form whose action names the bid host as user info or by a
// longer address, a bid form sent with GET, and a bid form posting to
// another host whose page makes getAttribute report the bid address.
TEST_F(Browser, AutoFillJudgesFormsAsTheEngineSendsThem)
{
    Main().MonitorFlag = true;
    Main().Kingaku = "3100";
    Main().eID->setText("tarn_user");
    Main().ePassword->setText("secret");
    const struct {
        const char* Path;
        int Sellers; // the seller's forms ahead of the bid form
        bool BidForm; // the bid form gets the account
    } Cases[] = {
        { "/item/userinfo/8", 1, true },
        { "/item/longhost/8", 1, true },
        { "/item/get/8", 0, false },
        { "/item/getattr/8", 0, false },
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        ASSERT_TRUE(Load(Site().AuctionUrl(C.Path)));
        ASSERT_TRUE(PumpUntil([&] { return InputValue("Bid") == "3100"; })); // the auto-fill ran
        for (int Seller = 0; Seller < C.Sellers; ++Seller) {
            EXPECT_EQ(InputValue("login", Seller), "");
            EXPECT_EQ(InputValue("passwd", Seller), "");
        }
        EXPECT_EQ(InputValue("login", C.Sellers), C.BidForm ? "tarn_user" : "");
        EXPECT_EQ(InputValue("passwd", C.Sellers), C.BidForm ? "secret" : "");
    }
}

// The login address answering with a redirect to itself over plain http: the
// page there is not the login page, so its script finds nothing to send.
TEST_F(Browser, AutoFillLeavesTheLoginFormOverHttpEmpty)
{
    Site().Set("login_page", "tohttp");
    Main().MonitorFlag = true;
    Main().eID->setText("tarn_user");
    Main().ePassword->setText("secret");
    ASSERT_TRUE(Load(Site().LoginUrl("/config/login", true)));
    ASSERT_TRUE(PumpUntil([&] { return InputValue("Quantity") == "1"; })); // the auto-fill ran
    EXPECT_EQ(AddressBox(), Site().LoginUrl("/config/login"));
    EXPECT_EQ(InputValue("login"), "");
    EXPECT_EQ(InputValue("passwd"), "");
    Pump(300); // the page's script looks every 20 ms
    EXPECT_TRUE(Site().Requests("/steal").isEmpty());
}

// "表示中ページを追加": the host test reads the address box, the marker test
// the page; only an item page of the auction site opens the editor.
TEST_F(Browser, AddPageOnDisplay)
{
    const std::string Refusal = "オークションページを表示してください.";
    ASSERT_TRUE(Load(Site().AuctionUrl("/item/3")));
    Main().eURL->setText("http://elsewhere.example/item/3");
    Main().bVAdd->click();
    ASSERT_EQ(Messages(), std::vector<std::string> { Refusal });

    ASSERT_TRUE(Load(Site().AuctionUrl("/item/nomarker/3")));
    ASSERT_TRUE(PumpUntil([&] { return AddressBox() == Site().AuctionUrl("/item/nomarker/3"); }));
    Main().bVAdd->click();
    ASSERT_EQ(Messages(), (std::vector<std::string> { Refusal, Refusal }));
    EXPECT_FALSE(QFile::exists("item.lst"));

    ASSERT_TRUE(Load(Site().AuctionUrl("/item/3")));
    ASSERT_TRUE(PumpUntil([&] { return AddressBox() == Site().AuctionUrl("/item/3"); }));
    QString SeenURL;
    QString SeenTitle;
    int SeenMode = 0;
    QTimer::singleShot(0, &Main(), [&] {
        // Runs inside the editor's modal loop.
        PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        SeenURL = Sub().eURL->text();
        SeenTitle = Sub().windowTitle();
        SeenMode = Sub().EditMode;
        Sub().reject();
    });
    Main().bVAdd->click();
    EXPECT_EQ(SeenURL.toStdString(), Site().AuctionUrl("/item/3"));
    EXPECT_EQ(SeenTitle, QStringLiteral("新規追加"));
    EXPECT_EQ(SeenMode, 1);
    EXPECT_TRUE(QFile::exists("item.lst")); // saved when the editor closed
    EXPECT_EQ(Messages().size(), 2u);
}

} // namespace
