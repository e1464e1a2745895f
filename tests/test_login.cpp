// The site login end to end against the local site: the three requests, the
// login post body byte for byte for each kind of login page, where the
// password goes, and every failure ending in False without a message.
#include "client/main.h"
#include "platform/forms.h"
#include "platform/poll.h"
#include "support/window.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <string>

namespace {

class Login : public TWindowTest {
protected:
    // HTTPEncode of the top page's address, written out.
    std::string EncodedTop() const
    {
        return "http%3A%2F%2F127.0.0.1%3A" + std::to_string(Site().AuctionPort()) + "%2F";
    }
    // The site's account password "pa ss&w=rd+%", URL-encoded.
    static constexpr const char* EncodedPassword = "pa+ss%26w%3Drd%2B%25";

    QList<TSiteRequest> Posts() const
    {
        QList<TSiteRequest> Result;
        for (const TSiteRequest& R : Site().Requests())
            if (R.Method == "POST")
                Result.append(R);
        return Result;
    }
    bool LoggedIn()
    {
        std::string Source;
        Main().GetSource(Source);
        return Source.find("&logout=1") != std::string::npos;
    }
};

TEST_F(Login, PostsTheLoginPagesInputsWithTheAccount)
{
    ASSERT_TRUE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    EXPECT_TRUE(LoggedIn()); // the site decoded the ID and password as typed

    const QList<TSiteRequest> All = Site().Requests();
    ASSERT_EQ(All.size(), 3);
    const struct {
        const char* Method;
        const char* Scheme;
        const char* Path;
    } Expected[] = { { "GET", "http", "/config/login?.lg=jp&.intl=jp&logout=1" },
        { "GET", "https", "/config/login" }, { "POST", "https", "/config/login" } };
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(All[I].Method, Expected[I].Method);
        EXPECT_EQ(All[I].Scheme, Expected[I].Scheme);
        EXPECT_EQ(All[I].Role, "login");
        EXPECT_EQ(All[I].Path, Expected[I].Path);
    }

    // Every input of the page in page order (both forms; "input" and
    // "INPUT" but not "Input"; no nameless one; the four own fields left
    // out), values cut at a space, apostrophes kept, Japanese text in
    // Shift_JIS, then the fixed fields.
    const std::string Body = "p=%8C%9F%8D%F5"
                             "&.tries=1&.src=auc&.md5=&.hash=ab&'.js'='on'"
                             "&.challenge=c1&.challenge=c2"
                             "&.lang=%93%FA%96%7B%8C%EA"
                             "&.keep=&.upper=U1"
                             "&.save=%83%8D%83O%83C%83%93"
                             "&.done="
        + EncodedTop() + "&.persistent=y&login=tarn_user&passwd=" + EncodedPassword;
    EXPECT_EQ(All[2].Body.toStdString(), Body);
    EXPECT_EQ(All[2].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Login, PasswordGoesOnlyToTheLoginPost)
{
    // A login, then the user's own browsing and a second login.
    ASSERT_TRUE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    ASSERT_TRUE(RunToEnd(Main().WaitNavigate(Site().AuctionUrl("/item/5"))));
    ASSERT_TRUE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    Pump(100);

    const QByteArray Plain = QByteArray::fromStdString(Site().Password());
    int Carrying = 0;
    for (const TSiteRequest& R : Site().Requests()) {
        QByteArray All = R.Path.toLatin1() + R.Body;
        for (const auto& H : R.Headers)
            All += H.first + ": " + H.second + "\n";
        if (!All.contains(Plain) && !All.contains(EncodedPassword) && !All.contains("pa ss"))
            continue;
        ++Carrying;
        EXPECT_EQ(R.Method, "POST");
        EXPECT_EQ(R.Scheme, "https");
        EXPECT_EQ(R.Role, "login");
        EXPECT_EQ(R.Path, "/config/login");
    }
    EXPECT_EQ(Carrying, 2);
}

// A login post answered by a redirect: one that keeps the method posts the
// body again only to the login address over https; any other such redirect
// ends the login as failed at once, the body sent nowhere else. A redirect
// that turns the post into a GET carries no body and is followed.
TEST_F(Login, RedirectOfTheLoginPostTakesTheBodyNowhereElse)
{
    const std::string Secure = Site().LoginUrl("/config/login", true);
    const struct {
        const char* Name;
        std::string Redirect;
        bool Result;
        int LoginPosts;
    } Cases[] = {
        { "307 to another host", "307 https://" + Site().BidHost() + "/echo", false, 1 },
        { "308 to plain http on the login host", "308 " + Site().LoginUrl("/config/login"), false, 1 },
        { "307 to the login address with a query", "307 " + Secure + "?again=1", false, 1 },
        { "307 to the login address", "307 " + Secure, true, 2 },
        { "303 to another host", "303 https://" + Site().BidHost() + "/echo", true, 1 },
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Site().Reset();
        Site().Set("login_page", "fixedonly");
        Site().Set("login_redirect", C.Redirect);
        QElapsedTimer Elapsed;
        Elapsed.start();
        EXPECT_EQ(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())), C.Result);
        EXPECT_LT(Elapsed.elapsed(), 30000); // ended by the answer, not the 60 s time-out
        Pump(200);
        const QList<TSiteRequest> P = Posts();
        ASSERT_EQ(P.size(), C.LoginPosts);
        for (const TSiteRequest& R : P) {
            EXPECT_EQ(R.Scheme, "https");
            EXPECT_EQ(R.Role, "login");
            EXPECT_EQ(R.Path, "/config/login");
        }
        for (const TSiteRequest& R : Site().Requests("/echo"))
            EXPECT_TRUE(R.Body.isEmpty());
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(Login, PageWithOnlyTheOwnFields)
{
    Site().Set("login_page", "fixedonly");
    ASSERT_TRUE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    ASSERT_EQ(Posts().size(), 1);
    EXPECT_EQ(Posts()[0].Body.toStdString(),
        "&.done=" + EncodedTop() + "&.persistent=y&login=tarn_user&passwd=" + EncodedPassword);
}

TEST_F(Login, EmptyOrPunctuatedAccountTextsAreSentEncoded)
{
    Site().Set("login_page", "fixedonly");
    // True says only that the site answered: it refused this account.
    ASSERT_TRUE(RunToEnd(Main().yahoologin("", "")));
    EXPECT_FALSE(LoggedIn());
    ASSERT_TRUE(RunToEnd(Main().yahoologin("a&b=c", "+% x")));
    const QList<TSiteRequest> P = Posts();
    ASSERT_EQ(P.size(), 2);
    const std::string Fixed = "&.done=" + EncodedTop() + "&.persistent=y";
    EXPECT_EQ(P[0].Body.toStdString(), Fixed + "&login=&passwd=");
    EXPECT_EQ(P[1].Body.toStdString(), Fixed + "&login=a%26b%3Dc&passwd=%2B%25+x");
}

TEST_F(Login, LoginPageWithoutTheFormMarkerPostsNothing)
{
    Site().Set("login_page", "nomarker");
    EXPECT_FALSE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    EXPECT_TRUE(Posts().isEmpty());
    EXPECT_EQ(Site().Requests("/config/login").size(), 2);
    EXPECT_TRUE(Messages().empty());
}

// The login page never comes: the time-out or a stop request ends the login
// with False, nothing posted, nothing shown.
TEST_F(Login, WaitThatDoesNotCompleteEndsTheLogin)
{
    Site().Set("login_page", "hang");
    Main().TimerTimeout->setInterval(300);
    EXPECT_FALSE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    EXPECT_TRUE(Main().TimeOutFlag);

    Main().TimerTimeout->setInterval(60000);
    QTimer::singleShot(1000, &Main(), [this] { Main().StopFlag = true; });
    EXPECT_FALSE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    EXPECT_FALSE(Main().TimeOutFlag);

    EXPECT_TRUE(Posts().isEmpty());
    EXPECT_TRUE(Messages().empty());
}

// A window that does not trust the site's authority cannot reach the login
// page: the certificate error stays an error and the account is never sent.
TEST_F(Login, UntrustedLoginHostGetsNoPost)
{
    MessageBoxHooks::SetNextAnswer(mrYes);
    TfrmMain Untrusting(Site().Config());
    Untrusting.Timer1->stop();
    Untrusting.cboBrowserSpeed->setCurrentIndex(-1);
    Untrusting.TimerTimeout->setInterval(3000);
    MessageBoxHooks::Reset();
    EXPECT_FALSE(RunToEnd(Untrusting.yahoologin(Site().UserID(), Site().Password())));
    EXPECT_TRUE(Posts().isEmpty());
    EXPECT_EQ(Site().Requests("/config/login").size(), 1); // the logout only
}

TEST_F(Login, LogoutOpensTheLogoutAddress)
{
    ASSERT_TRUE(RunToEnd(Main().yahoologin(Site().UserID(), Site().Password())));
    ASSERT_TRUE(LoggedIn());
    const int Before = Site().Requests().size();
    EXPECT_TRUE(RunToEnd(Main().yahooLogout()));
    const QList<TSiteRequest> All = Site().Requests();
    ASSERT_EQ(All.size(), Before + 1);
    EXPECT_EQ(All.last().Path, "/config/login?.lg=jp&.intl=jp&logout=1");
    EXPECT_FALSE(LoggedIn());
}

} // namespace
