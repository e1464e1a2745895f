// The embedded browser in the real engine (offscreen) against the local site.
#include "platform/forms.h"
#include "platform/lowdelay.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "platform/webbrowser.h"
#include "support/site.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebPage>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What this process has read so far, from files and sockets alike (the
// kernel's count).
qint64 ProcessBytesRead()
{
    QFile F("/proc/self/io");
    F.open(QIODevice::ReadOnly);
    for (const QByteArray& L : F.readAll().split('\n'))
        if (L.startsWith("rchar:"))
            return L.mid(6).trimmed().toLongLong();
    return -1;
}

QByteArray Euc(const QString& S)
{
    return QTextCodec::codecForName("EUC-JP")->fromUnicode(S);
}

class WebBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Site = new TLocalSite(); }
    static void TearDownTestSuite()
    {
        delete Site;
        Site = nullptr;
    }
    void SetUp() override
    {
        Site->Reset();
        Browser = std::make_unique<TWebBrowser>();
        Browser->AddCaCertificates(Site->CaCertificates());
        Browser->resize(800, 600);
    }

    // Starts Go and waits until the main frame has finished a load.
    bool Load(const std::function<void()>& Go, bool ExpectOk = true)
    {
        QSignalSpy Finished(Browser.get(), &QWebView::loadFinished);
        Go();
        if (!WaitUntil([&] { return Finished.count() > 0; }))
            return false;
        return Finished.last().at(0).toBool() == ExpectOk;
    }
    bool Open(const std::string& Url, bool ExpectOk = true)
    {
        return Load([&] { Browser->Navigate(Url); }, ExpectOk);
    }
    std::string Source()
    {
        std::string S;
        EXPECT_TRUE(Browser->SourceBytes(S));
        return S;
    }
    // The bytes the site answered for Path on its N-th request of it (1-based;
    // 0: the last).
    QByteArray Served(const QString& Path, int N = 0)
    {
        QList<TSiteRequest> R = Site->Requests(Path);
        R.erase(std::remove_if(R.begin(), R.end(), [&](const TSiteRequest& X) { return X.Path != Path; }),
            R.end());
        if (R.isEmpty())
            return "<none>";
        return (N == 0 ? R.last() : R.at(N - 1)).Response;
    }
    int ServedCount() // the request count the page on display says it is
    {
        return Browser->page()->mainFrame()->findFirstElement("#served").toPlainText().toInt();
    }

    static TLocalSite* Site;
    std::unique_ptr<TWebBrowser> Browser;
};
TLocalSite* WebBrowserTest::Site = nullptr;

TEST_F(WebBrowserTest, NothingLoadedHasNoDocumentAndRefusesHistoryMoves)
{
    std::string S = "kept";
    EXPECT_FALSE(Browser->SourceBytes(S));
    EXPECT_EQ(S, "kept");
    EXPECT_EQ(Browser->Document(), nullptr);
    EXPECT_EQ(Browser->LocationURL(), "");
    EXPECT_FALSE(Browser->Busy());
    EXPECT_THROW(Browser->GoBack(), EOleException);
    EXPECT_THROW(Browser->GoForward(), EOleException);
    EXPECT_THROW(Browser->Refresh(), EOleException);
    EXPECT_THROW(Browser->Stop(), EOleException);
}

TEST_F(WebBrowserTest, NavigateThroughRedirectsRaisesEventsInOrderAndKeepsExactBytes)
{
    QStringList Events;
    QObject::connect(Browser.get(), &TWebBrowser::NavigateComplete2, [&](QWebFrame* F, const QString& U) {
        Events << QStringLiteral("nav %1 %2").arg(F == Browser->page()->mainFrame() ? "main" : "frame", U);
    });
    QObject::connect(Browser.get(), &TWebBrowser::DocumentComplete, [&](QWebFrame* F, const QString& U) {
        Events << QStringLiteral("doc %1 %2").arg(F == Browser->page()->mainFrame() ? "main" : "frame", U);
    });
    const std::string Target = Site->AuctionUrl("/page/7");
    const std::string Referral
        = Site->Config().ReferralURL + HTTPEncode(Site->AuctionUrl("/redirect/2/page/7"));
    bool BusyWhileLoading = false;
    ASSERT_TRUE(Load([&] {
        Browser->Navigate(Referral);
        BusyWhileLoading = Browser->Busy();
    }));
    EXPECT_TRUE(BusyWhileLoading);
    // The address reaches the site as given, its encoded target intact.
    const QList<TSiteRequest> Hops = Site->Requests("/servlet/referral");
    ASSERT_EQ(Hops.size(), 1);
    EXPECT_EQ("http://" + Site->ReferralHost() + Hops[0].Path.toStdString(), Referral);
    EXPECT_FALSE(Browser->Busy());
    const QString T = QString::fromStdString(Target);
    EXPECT_EQ(Events, QStringList({ "nav main " + T, "doc main " + T }));
    EXPECT_EQ(Browser->LocationURL(), Target);

    const std::string S = Source();
    EXPECT_EQ(QByteArray::fromStdString(S), Served("/page/7"));
    EXPECT_NE(S.find("href=\"/config/login?.lg=jp&.intl=jp&logout=1\""), std::string::npos);
    EXPECT_NE(S.find(Euc(QStringLiteral("ページ 7")).toStdString()), std::string::npos);
}

TEST_F(WebBrowserTest, SourceOfLargePageIsExactlyTheServedBytes)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/big")));
    const QByteArray Served = this->Served("/big");
    ASSERT_GT(Served.size(), 200000);
    EXPECT_TRUE(QByteArray::fromStdString(Source()) == Served);
}

TEST_F(WebBrowserTest, SourceFollowsThePageOnDisplayThroughBackForwardAndReload)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/page/1")));
    ASSERT_TRUE(Open(Site->AuctionUrl("/page/2")));
    EXPECT_EQ(QByteArray::fromStdString(Source()), Served("/page/2"));

    struct Step {
        const char* Name;
        std::function<void()> Go;
        QString Path;
    };
    const Step Steps[] = {
        { "back", [&] { Browser->GoBack(); }, "/page/1" },
        { "forward", [&] { Browser->GoForward(); }, "/page/2" },
        { "reload", [&] { Browser->Refresh(); }, "/page/2" },
        { "back again", [&] { Browser->GoBack(); }, "/page/1" },
    };
    for (const Step& S : Steps) {
        SCOPED_TRACE(S.Name);
        ASSERT_TRUE(Load(S.Go));
        EXPECT_EQ(QString::fromStdString(Browser->LocationURL()),
            QString::fromStdString(Site->AuctionUrl("")) + S.Path);
        // The page on display says which answer of the site it is; the
        // source must be exactly that answer, whether the engine asked the
        // site again or restored the page.
        EXPECT_EQ(QByteArray::fromStdString(Source()), Served(S.Path, ServedCount()));
    }
}

TEST_F(WebBrowserTest, NonHtmlDocumentsRaiseOnSource)
{
    for (const char* Path : { "/plain.txt", "/image.png" }) {
        SCOPED_TRACE(Path);
        ASSERT_TRUE(Open(Site->AuctionUrl(Path)));
        std::string S = "kept";
        EXPECT_THROW(Browser->SourceBytes(S), EOleException);
        EXPECT_EQ(S, "kept");
    }
    ASSERT_TRUE(Open(Site->AuctionUrl("/page/3")));
    EXPECT_EQ(QByteArray::fromStdString(Source()), Served("/page/3"));
}

TEST_F(WebBrowserTest, PostSendsExactlyTheGivenBytesAndHeader)
{
    const std::string Body = std::string("a=1&b=%26%3D+x&raw=\x82\xa0\xff&empty=\0z", 31);
    ASSERT_TRUE(Load([&] {
        Browser->Navigate2(
            Site->AuctionUrl("/echo"), Body, "Content-Type: application/x-www-form-urlencoded\r\n");
    }));
    const QList<TSiteRequest> R = Site->Requests("/echo");
    ASSERT_EQ(R.size(), 1);
    EXPECT_EQ(R[0].Method, "POST");
    EXPECT_EQ(R[0].Body, QByteArray::fromStdString(Body));
    EXPECT_EQ(R[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Browser->page()->mainFrame()->findFirstElement("#len").toPlainText().toInt(),
        static_cast<int>(Body.size()));
    EXPECT_EQ(QByteArray::fromStdString(Source()), R[0].Response);
}

// An answer that never ends is cut off at the size limit: the load fails and
// the page keeps no source, so no marker in its first bytes is found.
TEST_F(WebBrowserTest, EndlessAnswerIsCutOffWithNoSource)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/endless"), false));
    std::string S = "kept";
    EXPECT_TRUE(Browser->SourceBytes(S));
    EXPECT_EQ(S, "");
}

// A page whose parts never end (frames, images, the requests of its script):
// together they bring no more than the page's budget, then the whole load
// ends (a part still waiting for its answer too) and the window keeps
// answering meanwhile. The page's own document stays its source, and the next
// page has a budget of its own.
TEST_F(WebBrowserTest, FloodedPageStaysUnderItsBudget)
{
    const qint64 Budget = TWebBrowser::PageLoadBudget;
    const int Parts = 20;
    for (const std::string Kind : { "iframe", "img", "xhr" }) {
        SCOPED_TRACE(Kind);
        Site->Reset();
        qint64 LongestStall = 0;
        QElapsedTimer SinceTick;
        SinceTick.start();
        QTimer Tick;
        QObject::connect(
            &Tick, &QTimer::timeout, [&] { LongestStall = std::max(LongestStall, SinceTick.restart()); });
        Tick.start(10);
        const qint64 ReadBefore = ProcessBytesRead();
        ASSERT_GE(ReadBefore, 0) << "the process's read count (/proc/self/io) is not available";
        QSignalSpy Finished(Browser.get(), &QWebView::loadFinished);
        const std::string Path = "/flood/" + Kind + "/" + std::to_string(Parts);
        Browser->Navigate(Site->AuctionUrl(Path));
        // Until the load ends (the script counts its requests that have ended,
        // one of them to /hang), or the process has read far past the budget.
        const qint64 TooMuch = 3 * Budget;
        const auto Read = [&] { return ProcessBytesRead() - ReadBefore; };
        const auto Ended = [&] {
            return !Finished.isEmpty()
                && (Kind != "xhr"
                    || Browser->page()->mainFrame()->evaluateJavaScript("window.ended").toInt() == Parts + 1);
        };
        ASSERT_TRUE(WaitUntil([&] { return Ended() || Read() >= TooMuch; }, 60000))
            << "the load did not end within 60 s";
        const qint64 ReadInAll = Read();
        Tick.stop();
        // Read from the network: the whole budget, and not much past it (Qt
        // and the system read a little ahead of the engine on each open
        // connection: a few megabytes in all).
        EXPECT_GT(ReadInAll, Budget);
        EXPECT_LT(ReadInAll, TooMuch);
        EXPECT_LT(LongestStall, 5000);
        EXPECT_EQ(QByteArray::fromStdString(Source()), Served(QString::fromStdString(Path)));

        ASSERT_TRUE(Open(Site->AuctionUrl("/page/1")));
        EXPECT_EQ(QByteArray::fromStdString(Source()), Served("/page/1"));
    }
}

// A page load of exactly its budget loads whole, its bytes the page's source;
// one byte more and the load fails, keeping no source.
TEST_F(WebBrowserTest, PageOfExactlyItsBudgetLoadsWhole)
{
    const struct {
        qint64 Bytes;
        bool Loads;
    } Cases[] = {
        { TWebBrowser::PageLoadBudget, true },
        { TWebBrowser::PageLoadBudget + 1, false },
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Bytes);
        Site->Reset();
        const std::string Path = "/bytes/" + std::to_string(C.Bytes);
        QSignalSpy Finished(Browser.get(), &QWebView::loadFinished);
        Browser->Navigate(Site->AuctionUrl(Path));
        ASSERT_TRUE(WaitUntil([&] { return !Finished.isEmpty(); }, 60000))
            << "the load did not end within 60 s";
        EXPECT_EQ(Finished.last().at(0).toBool(), C.Loads);
        const QByteArray Page = QByteArray::fromStdString(Source());
        if (C.Loads) {
            EXPECT_EQ(Page.size(), C.Bytes);
            EXPECT_TRUE(Page == Served(QString::fromStdString(Path))) << "the source is not the page's bytes";
        } else {
            EXPECT_EQ(Page, "");
        }
    }
}

// The history keeps the bytes of the pages nearest the one on display, no
// more than its bound in all; a page whose bytes it let go, shown again, has
// the site's answer or no source, never another page's.
TEST_F(WebBrowserTest, HistoryKeepsBoundedBytesOfItsPages)
{
    const int PageKb = 4096;
    const int Pages = static_cast<int>(TWebBrowser::HistoryBytes / (PageKb * 1024)) + 3;
    const auto PagePath = [&](int N) { return "/sized/" + std::to_string(PageKb) + "/" + std::to_string(N); };
    for (int N = 1; N <= Pages; ++N)
        ASSERT_TRUE(Open(Site->AuctionUrl(PagePath(N))));
    QWebHistory* History = Browser->page()->history();
    ASSERT_EQ(History->count(), Pages);
    qint64 Kept = 0;
    for (const QWebHistoryItem& Item : History->items())
        for (const QVariant& Value : Item.userData().toMap())
            Kept += Value.toByteArray().size();
    EXPECT_LE(Kept, TWebBrowser::HistoryBytes);
    EXPECT_GT(Kept, TWebBrowser::HistoryBytes - 2 * PageKb * 1024); // the nearest pages keep theirs

    // Back and forward: the source is the very answer of the site that the
    // page on display says it is (the engine may ask the site again or not).
    struct Move {
        const char* Name;
        int Page;
        QByteArray Source;
        int Count = 0;
    };
    Move Moves[] = { { "one back", Pages - 1, {} }, { "the first", 1, {} }, { "the last", Pages, {} } };
    for (Move& M : Moves) {
        SCOPED_TRACE(M.Name);
        ASSERT_TRUE(Load([&] { History->goToItem(History->itemAt(M.Page - 1)); }));
        ASSERT_EQ(Browser->LocationURL(), Site->AuctionUrl(PagePath(M.Page)));
        M.Source = QByteArray::fromStdString(Source());
        M.Count = ServedCount();
    }
    const QList<TSiteRequest> Requests = Site->Requests("/sized/");
    for (const Move& M : Moves) {
        SCOPED_TRACE(M.Name);
        QList<QByteArray> Answers;
        for (const TSiteRequest& R : Requests)
            if (R.Path.toStdString() == PagePath(M.Page))
                Answers << R.Response;
        ASSERT_GE(Answers.size(), M.Count);
        ASSERT_GT(M.Count, 0);
        // The first page's bytes were let go: it may come back without any.
        if (!(M.Page == 1 && M.Source.isEmpty())) {
            EXPECT_TRUE(M.Source == Answers.at(M.Count - 1)) << M.Source.left(200).toStdString();
        }
    }
}

// Closes every modal dialog that shows up while the test runs, counting them.
struct TDialogCloser {
    int Count = 0;
    QTimer Timer;
    TDialogCloser()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (QWidget* W = QApplication::activeModalWidget()) {
                ++Count;
                if (auto* D = qobject_cast<QDialog*>(W))
                    D->reject();
                else
                    W->close();
            }
        });
        Timer.start(20);
    }
};

TEST_F(WebBrowserTest, SilentShowsNoDialogs)
{
    {
        TDialogCloser Closer;
        ASSERT_TRUE(Open(Site->AuctionUrl("/dialogs")));
        ASSERT_TRUE(WaitUntil([&] { return Browser->title().startsWith("done"); }));
        EXPECT_EQ(Closer.Count, 3); // alert, confirm, prompt
    }
    Browser->SetSilent(true);
    TDialogCloser Closer;
    ASSERT_TRUE(Open(Site->AuctionUrl("/dialogs")));
    ASSERT_TRUE(WaitUntil([&] { return Browser->title().startsWith("done"); }));
    EXPECT_EQ(Browser->title(), "done false null");
    // An authentication challenge: no dialog, the site's answer is shown.
    ASSERT_TRUE(Open(Site->AuctionUrl("/auth")));
    EXPECT_NE(Source().find(Euc(QStringLiteral("認証が必要です")).toStdString()), std::string::npos);
    EXPECT_EQ(Closer.Count, 0);
}

TEST_F(WebBrowserTest, DocumentModelReadsWritesAndSubmits)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/form")));
    auto Doc = Browser->Document();
    ASSERT_NE(Doc, nullptr);
    const THTMLElementCollection All = Doc->all();
    EXPECT_EQ(All.item(0).tagName(), "HTML");
    EXPECT_TRUE(All.item(All.length()).IsNil());
    EXPECT_TRUE(All.item(-1).IsNil());

    const THTMLElementCollection Inputs = All.tags("INPUT");
    ASSERT_EQ(Inputs.length(), 8);
    struct Expect {
        int Index;
        const char* Type;
        const char* Name;
        const char* Value;
    };
    const Expect Rows[] = {
        { 0, "text", "Bid", "100" },
        { 1, "hidden", "ItemID", "x9" },
        { 2, "password", "passwd", "" },
        { 3, "text", "notype", "nt" },
        { 4, "text", "Quantity", "" },
        { 7, "text", "loose", "outside" },
    };
    for (const Expect& R : Rows) {
        SCOPED_TRACE(R.Index);
        const THTMLElement E = Inputs.item(R.Index);
        EXPECT_EQ(E.tagName(), "INPUT");
        EXPECT_EQ(E.type(), R.Type);
        EXPECT_EQ(E.name(), R.Name);
        EXPECT_EQ(E.value(), R.Value);
    }
    EXPECT_EQ(All.tags("input").length(), 8);
    EXPECT_EQ(All.item("Quantity", 1).Element(), Inputs.item(5).Element());
    EXPECT_TRUE(All.item("Quantity", 2).IsNil());
    EXPECT_EQ(All.item("bid1").Element(), Inputs.item(0).Element()); // by id
    EXPECT_TRUE(All.item("nosuch").IsNil());

    // Values are written through the live property, Shift_JIS in, and no
    // text can break out of the script that writes it.
    const std::string Japanese = QToSjis(QStringLiteral("日本語の値"));
    const std::string Tricky = "a\"b\\c');document.title='x';('";
    THTMLElement Bid = Inputs.item(0);
    Bid.setValue(Tricky);
    EXPECT_EQ(Bid.value(), Tricky);
    EXPECT_NE(Browser->title(), "x");
    Bid.setValue(Japanese);
    EXPECT_EQ(Bid.value(), Japanese);
    EXPECT_EQ(Bid.Element().attribute("value"), "100"); // the markup is not what changed

    EXPECT_TRUE(Inputs.item(7).form().IsNil());
    THTMLElement Form = All.item("subbtn1").form();
    ASSERT_FALSE(Form.IsNil());
    EXPECT_EQ(Form.tagName(), "FORM");
    EXPECT_THROW(Bid.submit(), EOleException);
    EXPECT_THROW(THTMLElement().value(), EOleException);
    EXPECT_THROW(THTMLElement().setValue("1"), EOleException);

    ASSERT_TRUE(Load([&] { Form.submit(); }));
    const QList<TSiteRequest> Posts = Site->Requests("/echo");
    ASSERT_EQ(Posts.size(), 1);
    // The form is sent in the page's encoding (EUC-JP) with the written value.
    const QByteArray Expected = "Bid=" + Euc(QStringLiteral("日本語の値")).toPercentEncoding();
    EXPECT_TRUE(Posts[0].Body.startsWith(Expected)) << Posts[0].Body.toStdString();
}

TEST_F(WebBrowserTest, HttpsTrustsTheAddedAuthorityOnly)
{
    ASSERT_TRUE(Open(Site->LoginUrl("/config/login", true)));
    QList<TSiteRequest> R = Site->Requests("/config/login");
    ASSERT_EQ(R.size(), 1);
    EXPECT_EQ(R[0].Scheme, "https");
    EXPECT_NE(Source().find("name=\"login_form\""), std::string::npos);

    TWebBrowser Untrusting;
    QSignalSpy Finished(&Untrusting, &QWebView::loadFinished);
    Untrusting.Navigate(Site->AuctionUrl("").replace(0, 4, "https") + "/page/9");
    ASSERT_TRUE(WaitUntil([&] { return Finished.count() > 0; }));
    EXPECT_FALSE(Finished.last().at(0).toBool());
    EXPECT_TRUE(Site->Requests("/page/9").isEmpty());
    std::string S;
    Untrusting.SourceBytes(S);
    EXPECT_EQ(S.find("page"), std::string::npos);
}

TEST_F(WebBrowserTest, FramesRaiseTheirOwnEventsAndTheSourceIsTheTopDocument)
{
    QMap<QWebFrame*, QStringList> Events;
    QObject::connect(Browser.get(), &TWebBrowser::NavigateComplete2,
        [&](QWebFrame* F, const QString& U) { Events[F] << "nav " + U; });
    QObject::connect(Browser.get(), &TWebBrowser::DocumentComplete,
        [&](QWebFrame* F, const QString& U) { Events[F] << "doc " + U; });
    ASSERT_TRUE(Open(Site->AuctionUrl("/frames")));
    const QString Base = QString::fromStdString(Site->AuctionUrl(""));
    QWebFrame* Main = Browser->page()->mainFrame();
    ASSERT_TRUE(WaitUntil([&] { return Events.size() == 3 && Events.last().size() == 2; }));
    EXPECT_EQ(Events.value(Main), QStringList({ "nav " + Base + "/frames", "doc " + Base + "/frames" }));
    const QList<QWebFrame*> Children = Main->childFrames();
    ASSERT_EQ(Children.size(), 2);
    for (QWebFrame* Child : Children) {
        const QString Url = Base + "/frame/" + Child->frameName();
        EXPECT_EQ(Events.value(Child), QStringList({ "nav " + Url, "doc " + Url }));
    }
    EXPECT_EQ(QByteArray::fromStdString(Source()), Served("/frames"));
}

// A handler that raises ends only itself: the error is reported and the
// engine goes on, for the page and its frames alike.
TEST_F(WebBrowserTest, RaisingHandlersAreReportedAndTheLoadGoesOn)
{
    MessageBoxHooks::Reset();
    for (int I = 0; I < 12; ++I)
        MessageBoxHooks::SetNextAnswer(mrOk);
    QStringList Events;
    QObject::connect(Browser.get(), &TWebBrowser::NavigateComplete2, [&](QWebFrame*, const QString& U) {
        Events << "nav " + U;
        throw EOleException("nav " + U.toStdString());
    });
    QObject::connect(Browser.get(), &TWebBrowser::DocumentComplete, [&](QWebFrame*, const QString& U) {
        Events << "doc " + U;
        throw EOleException("doc " + U.toStdString());
    });
    ASSERT_TRUE(Open(Site->AuctionUrl("/frames")));
    ASSERT_TRUE(WaitUntil([&] { return Events.size() == 6 && MessageBoxHooks::Log().size() == 6; }));
    std::vector<std::string> Reported;
    for (const TMessageRecord& R : MessageBoxHooks::Log())
        Reported.push_back(R.Text);
    std::vector<std::string> Raised;
    for (const QString& E : Events)
        Raised.push_back(E.toStdString());
    EXPECT_EQ(Reported, Raised);
    EXPECT_FALSE(Browser->Busy());

    ASSERT_TRUE(Open(Site->AuctionUrl("/page/8")));
    EXPECT_EQ(Browser->LocationURL(), Site->AuctionUrl("/page/8"));
    EXPECT_EQ(QByteArray::fromStdString(Source()), Served("/page/8"));
    // Both reports of the last page are posted events: let them be shown here,
    // not in the next test, which has no answers queued.
    EXPECT_TRUE(WaitUntil([] { return MessageBoxHooks::Log().size() == 8; }));
    MessageBoxHooks::Reset();
}

// The session the site sets at the https login reaches the plain pages of the
// other hosts, and the bid form travels through the document model.
TEST_F(WebBrowserTest, LoginSessionReachesEveryHostAndTheBidFormSubmits)
{
    const TSiteConfig Config = Site->Config();
    const std::string Marker = "&logout=1";
    ASSERT_TRUE(Load([&] {
        Browser->Navigate2(Config.LoginURL,
            "login=" + HTTPEncode(Site->UserID()) + "&passwd=" + HTTPEncode(Site->Password()),
            "Content-Type: application/x-www-form-urlencoded\r\n");
    }));
    EXPECT_NE(Source().find(Marker), std::string::npos);

    const std::string Item = Site->AuctionUrl("/item/x42");
    ASSERT_TRUE(Open(Config.ReferralURL + HTTPEncode(Item)));
    EXPECT_EQ(Browser->LocationURL(), Item);
    EXPECT_NE(Source().find(Marker), std::string::npos);

    auto Doc = Browser->Document();
    const THTMLElementCollection All = Doc->all();
    All.item("Bid").setValue("1500");
    All.item("Quantity").setValue("1");
    ASSERT_TRUE(Load([&] { All.item("subbtn1").form().submit(); }));
    const QList<TSiteRequest> Bids = Site->Requests("/bid/check_passwd");
    ASSERT_EQ(Bids.size(), 1);
    EXPECT_EQ(Bids[0].Role, "bid");
    EXPECT_TRUE(Bids[0].Body.contains("Bid=1500&Quantity=1")) << Bids[0].Body.toStdString();
    EXPECT_NE(Source().find("<form action=\"" + Config.BidURLPrefix), std::string::npos);

    ASSERT_TRUE(Open(Config.LogoutURL));
    ASSERT_TRUE(Open(Item));
    EXPECT_EQ(Source().find(Marker), std::string::npos);
}

TEST_F(WebBrowserTest, StopEndsALoadThatNeverAnswers)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/page/4")));
    Browser->Navigate(Site->AuctionUrl("/hang"));
    ASSERT_TRUE(WaitUntil([&] { return !Site->Requests("/hang").isEmpty(); }));
    EXPECT_TRUE(Browser->Busy());
    EXPECT_NO_THROW(Browser->Stop());
    EXPECT_TRUE(WaitUntil([&] { return !Browser->Busy(); }));
    EXPECT_THROW(Browser->Stop(), EOleException);
    // The page before stays the document.
    EXPECT_EQ(QByteArray::fromStdString(Source()), Served("/page/4"));
}

TEST_F(WebBrowserTest, InvalidAddressRaises)
{
    EXPECT_THROW(Browser->Navigate(""), EOleException);
    EXPECT_THROW(Browser->Navigate2("", "a=1", ""), EOleException);
}

} // namespace

// A post's body leaves with its headers: on a connection already in use (where
// the site acknowledges late) no post waits for the acknowledgement of its
// headers before its body goes, over http and https alike. Without that, every
// such post would reach the site whole 40 ms after its headers; the fastest
// of a few posts tells the two apart on a loaded machine too.
TEST_F(WebBrowserTest, PostBodiesFollowTheirHeadersAtOnce)
{
    const int LowDelayBefore = LowDelayConnections();
    for (const bool Secure : { false, true }) {
        SCOPED_TRACE(Secure ? "https" : "http");
        Site->Reset();
        const std::string Base = Site->LoginUrl("", Secure);
        ASSERT_TRUE(Open(Base + "/page/1"));
        for (int K = 0; K < 5; ++K)
            ASSERT_TRUE(Load([&] {
                Browser->Navigate2(Base + "/echo", "a=" + std::to_string(K),
                    "Content-Type: application/x-www-form-urlencoded\r\n");
            }));
        const QList<TSiteRequest> Posts = Site->Requests("/echo");
        ASSERT_EQ(Posts.size(), 5);
        double Fastest = 1e9;
        for (const TSiteRequest& R : Posts)
            Fastest = std::min(Fastest, R.BodyTime - R.Time);
        EXPECT_LT(Fastest, 0.02);
        EXPECT_GT(Posts.last().ConnIndex, 1); // on a connection in use
    }
    EXPECT_GT(LowDelayConnections(), LowDelayBefore);
}

// A connection opened ahead, without a request, serves the next request to
// its host: over http, and over https with the browser's own authorities.
TEST_F(WebBrowserTest, PreconnectOpensAConnectionTheNextRequestUses)
{
    for (const bool Secure : { false, true }) {
        SCOPED_TRACE(Secure ? "https" : "http");
        Site->Reset();
        // A fresh browser: no connection to the site is open yet.
        Browser = std::make_unique<TWebBrowser>();
        Browser->AddCaCertificates(Site->CaCertificates());
        QNetworkReply* Warm = nullptr;
        QObject::connect(Browser->page()->networkAccessManager(), &QNetworkAccessManager::finished,
            [&](QNetworkReply* R) { Warm = R; });
        Browser->Preconnect(Site->LoginUrl("/ignored", Secure));
        ASSERT_TRUE(WaitUntil([&] { return Warm != nullptr; }));
        // Time enough for a request on a new connection to tell apart.
        QElapsedTimer Pause;
        Pause.start();
        WaitUntil([&] { return Pause.elapsed() >= 300; });
        ASSERT_TRUE(Open(Site->LoginUrl("/page/2", Secure)));
        const QList<TSiteRequest> All = Site->Requests();
        ASSERT_EQ(All.size(), 1);

        EXPECT_EQ(All[0].Scheme, Secure ? "https" : "http");
        EXPECT_EQ(All[0].ConnIndex, 1); // the connection's first request: none was sent before
        EXPECT_LT(All[0].ConnOpened, All[0].Time - 0.25);
    }
    // Other addresses are passed over.
    Browser->Preconnect("ftp://127.0.0.1/x");
    Browser->Preconnect("not an address");
}

// The direct look-up by name finds what the element collection finds, and a
// form's action is the address the engine would send it to.
TEST_F(WebBrowserTest, DocumentLooksUpByNameDirectlyAndResolvesActions)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/form")));
    {
        const auto Doc = Browser->Document();
        ASSERT_NE(Doc, nullptr);
        const THTMLElementCollection All = Doc->all();
        for (const char* Name :
            { "Bid", "bid1", "Quantity", "subbtn1", "loose", "para", "nosuch", "a\"b]\\" }) {
            SCOPED_TRACE(Name);
            EXPECT_EQ(Doc->ElementByName(Name).Element(), All.item(Name, 0).Element());
        }
        EXPECT_FALSE(Doc->ElementByName("subbtn1").IsNil());
        EXPECT_EQ(Doc->ElementByName("subbtn1").form().action(), Site->AuctionUrl("/echo"));
        EXPECT_THROW(Doc->ElementByName("Bid").action(), EOleException);
        EXPECT_TRUE(Doc->Holds(Doc->ElementByName("Bid")));
        EXPECT_FALSE(Doc->Holds(THTMLElement()));
    }
    const THTMLElement Old = Browser->Document()->ElementByName("Bid");

    ASSERT_TRUE(Open(Site->AuctionUrl("/actions")));
    const auto Doc = Browser->Document();
    EXPECT_FALSE(Doc->Holds(Old)); // it belongs to the page left
    const THTMLElementCollection All = Doc->all();
    // An id before a name: the first in document order, as the collection has it.
    EXPECT_EQ(Doc->ElementByName("subbtn1").Element(), All.item("subbtn1", 0).Element());
    EXPECT_EQ(Doc->ElementByName("subbtn1").tagName(), "P");
    EXPECT_EQ(All.item("empty").action(), Site->AuctionUrl("/actions")); // inputs named "action" do not count
    EXPECT_EQ(All.item("relative").action(), Site->AuctionUrl("/sub/x?a=1"));
    EXPECT_EQ(All.item("absolute").action(), "http://example.invalid/p");
}

// What decides where a form goes is read from the engine's own elements,
// whatever the page's script makes getAttribute and the inputs' properties
// say: the type, the name, the form a control belongs to, the method, the
// action against the document's base, and the controls that retarget a form.
TEST_F(WebBrowserTest, FormsAreReadNativelyAsTheEngineSendsThem)
{
    ASSERT_TRUE(Open(Site->AuctionUrl("/owners")));
    const auto Doc = Browser->Document();
    ASSERT_NE(Doc, nullptr);
    const auto Id = [&](const char* Name) { return Doc->ElementByName(Name); };
    EXPECT_EQ(Id("a").type(), "password"); // written "PASSWORD"
    EXPECT_EQ(Id("a").name(), "n1");
    EXPECT_EQ(Id("b").type(), "text"); // none written

    // The form each control is sent with: the form around it; the form the
    // parser gave it when it stands in none; none when the tree leaves it
    // open (a form inside its form, a form named by attribute).
    EXPECT_EQ(Id("a").form().Element(), Id("plain").Element());
    EXPECT_EQ(Id("b").form().Element(), Id("soup").Element());
    EXPECT_TRUE(Id("c").form().IsNil());
    EXPECT_TRUE(Id("d").form().IsNil());
    EXPECT_TRUE(Id("plain").form().IsNil()); // not a control

    EXPECT_EQ(Id("plain").method(), "post");
    EXPECT_EQ(Id("spaced").method(), "get"); // " post" is not "post" to the engine
    EXPECT_EQ(Id("plain").action(), Site->AuctionUrl("/base/x/y"));
    EXPECT_TRUE(Id("plain").ControlsRetarget()); // named by the form attribute of "d"
    EXPECT_TRUE(Id("spaced").ControlsRetarget()); // a formaction inside
    EXPECT_FALSE(Id("soup").ControlsRetarget());
    EXPECT_THROW(Id("a").method(), EOleException);
}

// The browser's own submit sends a form only to the address its action
// names and only with POST: a page script that sends it elsewhere in its
// place, a GET form and a 307 elsewhere get nowhere; the next navigation
// goes ahead as usual.
TEST_F(WebBrowserTest, SubmitSendsTheFormToItsActionOrNowhere)
{
    QStringList Refused; // the addresses of the NavigateError events
    QObject::connect(
        Browser.get(), &TWebBrowser::NavigateError, [&](QWebFrame*, const QString& Url) { Refused << Url; });
    const std::string BidAddress = "http://" + Site->BidHost() + "/bid/check_passwd";
    const auto BidForm = [&] { return Browser->Document()->ElementByName("subbtn1").form(); };
    const auto Posts = [](const QString& Path) {
        int N = 0;
        for (const TSiteRequest& R : Site->Requests(Path))
            N += R.Method == "POST";
        return N;
    };

    // The page's script replaces submit with one that retargets the form.
    ASSERT_TRUE(Open(Site->AuctionUrl("/item/submitover/s1")));
    EXPECT_EQ(BidForm().action(), BidAddress + "?v=submitover");
    BidForm().submit();
    ASSERT_TRUE(WaitUntil([&] { return Refused.count() == 1; }));
    EXPECT_EQ(Refused.last(), QStringLiteral("http://localhost:%1/steal").arg(Site->BidPort()));
    QTest::qWait(200);
    EXPECT_TRUE(Site->Requests("/steal").isEmpty());
    EXPECT_EQ(Posts("/bid/check_passwd"), 0);

    ASSERT_TRUE(Open(Site->AuctionUrl("/item/get/g1")));
    EXPECT_THROW(BidForm().submit(), EOleException);

    // Redirects of the bid: one that keeps the body goes nowhere else; one
    // that turns it into a GET is followed.
    const std::string Elsewhere = "http://localhost:" + std::to_string(Site->BidPort());
    ASSERT_TRUE(Open(Site->AuctionUrl("/item/r1")));
    Site->Set("bid_redirect", "307 " + Elsewhere + "/steal");
    BidForm().submit();
    ASSERT_TRUE(WaitUntil([&] { return Refused.count() == 2; }));
    QTest::qWait(200);
    EXPECT_TRUE(Site->Requests("/steal").isEmpty());
    EXPECT_EQ(Posts("/bid/check_passwd"), 1);

    ASSERT_TRUE(Open(Site->AuctionUrl("/item/r2")));
    Site->Set("bid_redirect", "303 " + Elsewhere + "/page/7");
    ASSERT_TRUE(Load([&] { BidForm().submit(); }));
    EXPECT_EQ(Browser->LocationURL(), Elsewhere + "/page/7");
    EXPECT_EQ(Posts("/bid/check_passwd"), 2);
    EXPECT_EQ(Refused.count(), 2);
}
