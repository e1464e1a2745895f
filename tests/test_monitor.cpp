// The monitor loop and the bid sequence, end to end and headless: a real main
// window, the real web engine and the local auction site on loopback. The
// clock is injected so that a reservation falls due at once and its submit
// time comes a moment after the start.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/datetime.h"
#include "platform/filewriter.h"
#include "platform/forms.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "platform/webbrowser.h"
#include "support/disk.h"
#include "support/helpers.h"
#include "support/window.h"
#include "textutil/listfile.h"
#include "textutil/toolstd.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebFrame>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The bid time of the rows (a function: date-times are not built during
// static initialisation).
TDateTime BidTime()
{
    return EncodeDateTime(2030, 1, 15, 12, 0, 0);
}
const char* const BidDate = "2030/01/15";
const char* const BidClock = "12:00:00";
constexpr double SecondsPerDay = 86400.0;

// One reservation row as the list holds it.
struct TRow {
    std::string Title;
    std::string Date = BidDate;
    std::string Time = BidClock;
    std::string Amount = "12000";
    std::string Status;
    std::string Address;
};

// What a watcher saw of the window while monitoring ran.
struct TSeen {
    std::vector<std::string> Statuses; // of row 0, each change in order
    QString RunLabel;
    QString TitleLabel;
    bool B1Enabled = true;
    bool B2Enabled = false;
    bool EndEnabled = true;
    bool DeleteEnabled = true;
    bool Monitoring = false;
};

class Monitor : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Main().show();
        Main().eID->setText(QString::fromStdString(Site().UserID()));
        Main().ePassword->setText(QString::fromStdString(Site().Password()));
        ClockAt(BidTime() - 10.3 / SecondsPerDay);
    }

    void TearDown() override
    {
        Watch.reset();
        SetClock(nullptr);
        SetWaitTickSource(nullptr);
        TWindowTest::TearDown();
    }

    // The injected clock reads Start now and runs on in real time. Every
    // reading is counted (ClockReads): the monitor loop reads it once per
    // visit of a row whose bid time converts and whose status is empty.
    void ClockAt(TDateTime Start)
    {
        StartEpochMs = QDateTime::currentMSecsSinceEpoch();
        auto Since = std::make_shared<QElapsedTimer>();
        Since->start();
        ClockReads = 0;
        SetClock([this, Start, Since] {
            ++ClockReads;
            return Start + Since->elapsed() / (SecondsPerDay * 1000);
        });
    }
    // A clock that stands still at At, its readings counted.
    void ClockStill(TDateTime At)
    {
        ClockReads = 0;
        SetClock([this, At] {
            ++ClockReads;
            return At;
        });
    }

    // The speed delays' tick source (Wait) runs Factor times as fast as real
    // time from now on, without a jump: a delay of the test's speed setting
    // passes in a fraction of its real time.
    void TickSpeed(double Factor)
    {
        if (!TickClock.isValid())
            TickClock.start();
        TickBase = CurrentTick();
        TickSince = TickClock.elapsed();
        TickFactor = Factor;
        SetWaitTickSource([this] { return static_cast<std::uint32_t>(CurrentTick()); });
    }
    double CurrentTick() const
    {
        return TickClock.isValid() ? TickBase + (TickClock.elapsed() - TickSince) * TickFactor : 0;
    }

    std::string Item(const std::string& Path) { return Site().AuctionUrl(Path); }

    int Add(const TRow& Row)
    {
        const int R = Main().AddRow();
        Main().SetRowValue(R, 0, Row.Title.empty() ? "item " + Row.Address : Row.Title);
        Main().SetRowValue(R, 1, Row.Date);
        Main().SetRowValue(R, 2, Row.Time);
        Main().SetRowValue(R, 3, Row.Amount);
        Main().SetRowValue(R, 4, Row.Status);
        Main().SetRowValue(R, 5, Row.Address);
        return R;
    }
    std::string Status(int Row) { return Main().RowValue(Row, 4); }

    // Calls Check every few milliseconds while the test runs the monitor;
    // Check returns true once it has done its work.
    void Watcher(std::function<bool()> Check)
    {
        Watch = std::make_unique<QTimer>();
        Watch->setInterval(2);
        QObject::connect(Watch.get(), &QTimer::timeout, [this, Check] {
            if (Check())
                Watch->stop();
        });
        Watch->start();
    }
    // Records row 0's status now and each change of it as it is made (every
    // value set on a row emits itemChanged at once), so no status is missed
    // however briefly it stands; and the window's look at the moment the row
    // turns 準備中. Recording ends when Context goes.
    void Observe(TSeen& Seen, QObject& Context)
    {
        const auto Record = [this, &Seen] {
            const std::string St = Status(0);
            if (Seen.Statuses.empty() || Seen.Statuses.back() != St)
                Seen.Statuses.push_back(St);
            if (St == S("準備中")) {
                Seen.RunLabel = Main().LSyoriMsgTopLeft->text();
                Seen.TitleLabel = Main().lblINGblog->text();
                Seen.B1Enabled = Main().b1->isEnabled();
                Seen.B2Enabled = Main().b2->isEnabled();
                Seen.EndEnabled = Main().bEND->isEnabled();
                Seen.DeleteEnabled = Main().bDelete->isEnabled();
                Seen.Monitoring = Main().MonitorFlag;
            }
        };
        Record();
        QObject::connect(
            Main().LvItemitiran, &QTreeWidget::itemChanged, &Context, [Record](QTreeWidgetItem*, int Column) {
                if (Column == 4)
                    Record();
            });
    }
    void StopWhen(std::function<bool()> Ready)
    {
        Watcher([this, Ready] {
            if (!Ready())
                return false;
            QTest::mouseClick(Main().b2, Qt::LeftButton);
            return true;
        });
    }

    // Presses the start button and runs the event loop until monitoring has
    // ended. A guard stops a run that would otherwise go on for ever.
    void Run()
    {
        QTest::mouseClick(Main().b1, Qt::LeftButton);
        const bool Ended = PumpUntil([this] { return !Main().Monitoring(); }, 30000);
        EXPECT_TRUE(Ended) << "monitoring did not end by itself or by the test's stop";
        if (!Ended) {
            Main().b2Click();
            EXPECT_TRUE(PumpUntil([this] { return !Main().Monitoring(); }, 70000));
        }
    }

    void ExpectIdle(bool TitleCleared = true)
    {
        EXPECT_FALSE(Main().MonitorFlag);
        EXPECT_TRUE(Main().LSyoriMsgTopLeft->text().isEmpty());
        EXPECT_EQ(Main().lblINGblog->text().isEmpty(), TitleCleared);
        EXPECT_TRUE(Main().b1->isEnabled());
        EXPECT_FALSE(Main().b2->isEnabled());
        EXPECT_TRUE(Main().bEND->isEnabled());
        EXPECT_TRUE(Main().bDelete->isEnabled());
    }

    static QList<TSiteRequest> Posts(const QString& Path)
    {
        QList<TSiteRequest> Result;
        for (const TSiteRequest& R : Site().Requests(Path))
            if (R.Method == "POST")
                Result.append(R);
        return Result;
    }
    static int Gets(const QString& Path)
    {
        int N = 0;
        for (const TSiteRequest& R : Site().Requests(Path))
            N += R.Method == "GET";
        return N;
    }
    // "METHOD path" of every request, in arrival order.
    static QStringList Trail()
    {
        QStringList T;
        for (const TSiteRequest& R : Site().Requests())
            T << R.Method + " " + R.Path;
        return T;
    }
    // Whether the requests arrived in this order (others may come between).
    static bool InOrder(const QStringList& Trail, const QStringList& Expected)
    {
        int K = 0;
        for (const QString& T : Trail)
            if (K < Expected.size() && T.startsWith(Expected[K]))
                ++K;
        return K == Expected.size();
    }

    // The value of a field in a form post body.
    static QByteArray Field(const QByteArray& Body, const QByteArray& Name)
    {
        for (const QByteArray& Pair : Body.split('&'))
            if (Pair.startsWith(Name + "="))
                return Pair.mid(Name.size() + 1);
        return "<none>";
    }

    // The confirmation post the site's answer page calls for: its nine
    // fields in their fixed order, each value as the page holds it
    // (entities decoded), URL-encoded byte for byte in the page's EUC-JP.
    QByteArray ExpectedConfirmation(const QByteArray& ItemID, const QByteArray& Amount)
    {
        return "Partial=0&ItemID=" + ItemID + "&login=" + QByteArray::fromStdString(Site().UserID())
            + "&cc=jp&Quantity=1&Bid=" + Amount
            + "&bidType=0%3Da+b"
              "&a=%C6%FC%CB%DC%B8%EC+%26+%A5%C6%A5%B9%A5%C8"
              "&u=k%26v%3D1%3C2%3E+%22q%22";
    }

    std::unique_ptr<QTimer> Watch;
    qint64 StartEpochMs = 0;
    int ClockReads = 0;
    QElapsedTimer TickClock;
    double TickBase = 0;
    qint64 TickSince = 0;
    double TickFactor = 1;
};

TEST_F(Monitor, OneReservationFromStartToDone)
{
    // The submit time comes 3 s after the start: the login and the item page
    // are over well before it.
    ClockAt(BidTime() - 13 / SecondsPerDay);
    Add({ S("テスト商品 ① & 箱"), BidDate, BidClock, " 12000 ", "", "  " + Item("/item/A1") + " " });
    TSeen Seen;
    QObject Observing;
    Observe(Seen, Observing);
    Run();

    EXPECT_EQ(Status(0), S("済"));
    ExpectIdle();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Main().Kingaku, "12000");

    // While it ran: the monitoring look, the row's title, the statuses in order.
    EXPECT_EQ(Seen.RunLabel, QStringLiteral("実行中"));
    EXPECT_EQ(Seen.TitleLabel, QStringLiteral("テスト商品 ① & 箱"));
    EXPECT_FALSE(Seen.B1Enabled);
    EXPECT_TRUE(Seen.B2Enabled);
    EXPECT_FALSE(Seen.EndEnabled);
    EXPECT_FALSE(Seen.DeleteEnabled);
    EXPECT_TRUE(Seen.Monitoring);
    const std::vector<std::string> Expected { "", S("準備中"), S("入札中"), S("済") };
    EXPECT_EQ(Seen.Statuses, Expected);

    // Login, the item page through the referral redirect, the bid, the confirmation.
    const QString Encoded = QString::fromStdString(HTTPEncode(Item("/item/A1")));
    EXPECT_TRUE(InOrder(Trail(),
        { "GET /config/login?.lg=jp&.intl=jp&logout=1", "GET /config/login", "POST /config/login",
            "GET /servlet/referral?sid=1001&pid=2001&vc_url=" + Encoded, "GET /item/A1",
            "POST /bid/check_passwd", "POST /bid/confirm" }))
        << Trail().join("\n").toStdString();

    const QList<TSiteRequest> Bids = Posts("/bid/check_passwd");
    ASSERT_EQ(Bids.size(), 1);
    EXPECT_EQ(Field(Bids[0].Body, "Bid"), "12000");
    EXPECT_EQ(Field(Bids[0].Body, "Quantity"), "1");
    EXPECT_EQ(Field(Bids[0].Body, "ItemID"), "A1");
    // At the submit time (bid time - 10 s): not before it (its headers),
    // and whole at the site soon after it (its body), with a margin a
    // loaded machine keeps.
    const double SubmitEpoch = (StartEpochMs + 3000) / 1000.0;
    EXPECT_GE(Bids[0].Time, SubmitEpoch - 0.02);
    EXPECT_LE(Bids[0].BodyTime, SubmitEpoch + 1.5);
    // On a connection to the bid host opened ahead of the submit, without a
    // request of its own: the bid paid no connection set-up.
    EXPECT_EQ(Bids[0].ConnIndex, 1);
    EXPECT_LT(Bids[0].ConnOpened, SubmitEpoch - 0.25);

    const QList<TSiteRequest> Confirms = Posts("/bid/confirm");
    ASSERT_EQ(Confirms.size(), 1);
    EXPECT_EQ(Confirms[0].Body.toStdString(), ExpectedConfirmation("A1", "12000").toStdString());
    EXPECT_EQ(Confirms[0].Port, Site().BidPort());
    EXPECT_EQ(Confirms[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(Monitor, TwoReservationsAreBidOneAfterTheOtherInListOrder)
{
    Add({ "", BidDate, BidClock, "500", "", Item("/item/B2") });
    Add({ "", BidDate, BidClock, "700", "", Item("/item/A2") });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    EXPECT_EQ(Status(1), S("済"));
    ExpectIdle();
    EXPECT_TRUE(InOrder(Trail(),
        { "GET /item/B2", "POST /bid/check_passwd", "POST /bid/confirm", "GET /item/A2",
            "POST /bid/check_passwd", "POST /bid/confirm" }))
        << Trail().join("\n").toStdString();
    const QList<TSiteRequest> Confirms = Posts("/bid/confirm");
    ASSERT_EQ(Confirms.size(), 2);
    EXPECT_EQ(Confirms[0].Body.toStdString(), ExpectedConfirmation("B2", "500").toStdString());
    EXPECT_EQ(Confirms[1].Body.toStdString(), ExpectedConfirmation("A2", "700").toStdString());
    EXPECT_EQ(Main().Kingaku, "700");
}

TEST_F(Monitor, LogsInAgainWhenTheItemPageShowsLoggedOut)
{
    Add({ "", BidDate, BidClock, "900", "", Item("/item/loggedout-once/C3") });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    EXPECT_TRUE(InOrder(Trail(),
        { "POST /config/login", "GET /item/loggedout-once/C3", "GET /config/login?.lg=jp&.intl=jp&logout=1",
            "GET /config/login", "POST /config/login", "GET /item/loggedout-once/C3",
            "POST /bid/check_passwd", "POST /bid/confirm" }))
        << Trail().join("\n").toStdString();
    ASSERT_EQ(Posts("/bid/confirm").size(), 1);
    EXPECT_EQ(Posts("/bid/confirm")[0].Body.toStdString(), ExpectedConfirmation("C3", "900").toStdString());
}

// A sequence that ends early without a stop still marks its row done, and the
// loop goes on with the next row.
TEST_F(Monitor, SequenceEndingEarlyMarksTheRowDoneAndTheLoopGoesOn)
{
    const struct {
        const char* Name;
        const char* Path;
        bool TimeOut; // the bid's answer is held back until the time-out
        int Bids; // bid form posts for the row
    } Cases[] = {
        { "auction ended: no bid form", "/item/ended/D4", false, 0 },
        { "no subbtn1 input: the submit step fails", "/item/nobutton/F6", false, 0 },
        { "a bid form posting outside the bid prefix is not submitted", "/item/offsite/F7", false, 0 },
        { "answer without a confirmation form", "/item/noconfirm/E5", false, 1 },
        { "no answer to the bid within the time-out", "/item/G7", true, 1 },
    };
    // A time-out puts the timer back to its 60 s for the waits after it.
    QObject::connect(Main().TimerTimeout, &QTimer::timeout, Main().TimerTimeout,
        [T = Main().TimerTimeout] { T->setInterval(60000); });
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Site().Reset();
        MessageBoxHooks::Log().clear();
        Main().LvItemitiran->clear();
        if (C.TimeOut) {
            // The first row's answer is delayed; once its bid has arrived the
            // armed timer is shortened, so it runs out while the answer waits.
            Site().Set("answer_delay", "3");
            Watcher([this] {
                if (Posts("/bid/check_passwd").isEmpty())
                    return false;
                Site().Set("answer_delay", "0");
                Main().TimerTimeout->setInterval(300);
                return true;
            });
        }
        Add({ "", BidDate, BidClock, "100", "", Item(C.Path) });
        Add({ "", BidDate, BidClock, "200", "", Item("/item/N9") });
        ClockAt(BidTime() - 10.3 / SecondsPerDay);
        Run();

        EXPECT_EQ(Status(0), S("済"));
        EXPECT_EQ(Status(1), S("済"));
        ExpectIdle();
        EXPECT_TRUE(Messages().empty());
        const QList<TSiteRequest> Bids = Posts("/bid/check_passwd");
        const QList<TSiteRequest> Confirms = Posts("/bid/confirm");
        ASSERT_EQ(Bids.size(), C.Bids + 1);
        ASSERT_EQ(Confirms.size(), 1) << Trail().join("\n").toStdString(); // the next row's only
        EXPECT_EQ(Field(Bids.back().Body, "ItemID"), "N9");
        EXPECT_EQ(Confirms[0].Body.toStdString(), ExpectedConfirmation("N9", "200").toStdString());
    }
}

// The bid form's action is resolved as the engine resolves it before it is
// held against the bid prefix: a relative action on the item page's host
// lies under it, and the form is submitted there.
TEST_F(Monitor, ABidFormWithARelativeActionUnderThePrefixIsSubmitted)
{
    Add({ "", BidDate, BidClock, "300", "", Item("/item/relative/V1") });
    Run();
    EXPECT_EQ(Status(0), S("済"));
    const QList<TSiteRequest> Bids = Posts("/bid/check_passwd");
    ASSERT_EQ(Bids.size(), 1);
    EXPECT_EQ(Bids[0].Port, Site().AuctionPort());
    EXPECT_EQ(Field(Bids[0].Body, "Bid"), "300");
    ASSERT_EQ(Posts("/bid/confirm").size(), 1);
}

// A bid form that a script of the page sends elsewhere once the sequence
// has found it (while it waits for the submit time) is not submitted: the
// action is held against the bid prefix at the submit moment too.
TEST_F(Monitor, ABidFormRetargetedOutsideThePrefixIsNotSubmitted)
{
    ClockAt(BidTime() - 11.5 / SecondsPerDay); // the submit time 1.5 s after the start
    Add({ "", BidDate, BidClock, "600", "", Item("/item/X1") });
    const QString Elsewhere = QStringLiteral("http://localhost:%1/bid/check_passwd").arg(Site().BidPort());
    int ReadsWhenPreparing = -1;
    bool Retargeted = false;
    Watcher([&] {
        if (Status(0) != S("準備中"))
            return false;
        if (ReadsWhenPreparing < 0)
            ReadsWhenPreparing = ClockReads;
        // The wait for the submit time reads the clock at every poll step.
        const std::unique_ptr<THTMLDocument> Doc = Main().WebBrowser1->Document();
        if (ClockReads < ReadsWhenPreparing + 5 || !Doc || InputValue("Bid") != "600")
            return false;
        QWebElement Form = Doc->all().item("bidform").Element();
        Form.setAttribute("action", Elsewhere);
        Retargeted = true;
        return true;
    });
    Run();
    ASSERT_TRUE(Retargeted);
    EXPECT_EQ(Status(0), S("済"));
    EXPECT_TRUE(Posts("/bid/check_passwd").isEmpty());
    EXPECT_TRUE(Posts("/bid/confirm").isEmpty());
}

// With a speed delay longer than the site keeps an idle connection, the
// connection the answer came on is gone when the confirmation post leaves;
// one opened shortly before it, without a request, takes the post. The
// delays before the submit and after the confirmation run on fast ticks, the
// one between in real time (the site's idle time is real).
TEST_F(Monitor, TheConfirmationGoesOnAConnectionOpenedAheadOfIt)
{
    Site().Set("idle_close", "1.5");
    Main().cboBrowserSpeed->setCurrentIndex(0); // "速": 3000 ms
    Add({ "", BidDate, BidClock, "500", "", Item("/item/W1") });
    TickSpeed(20);
    bool RealTime = false;
    Watcher([&] {
        if (!RealTime && Status(0) == S("入札中")) {
            TickSpeed(1);
            RealTime = true;
        }
        if (RealTime && Main().WebBrowser1->LocationURL().find("/bid/confirm") != std::string::npos) {
            TickSpeed(20);
            return true;
        }
        return false;
    });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    const QList<TSiteRequest> Bids = Posts("/bid/check_passwd");
    const QList<TSiteRequest> Confirms = Posts("/bid/confirm");
    ASSERT_EQ(Bids.size(), 1);
    ASSERT_EQ(Confirms.size(), 1);
    EXPECT_EQ(Confirms[0].Body.toStdString(), ExpectedConfirmation("W1", "500").toStdString());
    EXPECT_NE(Confirms[0].Conn, Bids[0].Conn); // the site closed the answer's connection
    EXPECT_EQ(Confirms[0].ConnIndex, 1);
    EXPECT_LT(Confirms[0].ConnOpened, Confirms[0].Time - 0.25);
}

// A stop in any wait of the sequence ends it: the row's status returns to
// empty and monitoring ends (the next due row is not visited).
TEST_F(Monitor, StopInEachWaitEndsMonitoringWithTheRowBackToEmpty)
{
    const std::string Amount = "3300";
    const struct {
        const char* Name;
        const char* Path;
        double ClockBeforeBid; // seconds
        const char* Setting;
        std::function<bool()> Ready; // when to press stop
        int Bids;
        int Confirms;
    } Cases[] = {
        { "item page", "/slow/5/item/H1", 10.3, "", [] { return Gets("/slow/") > 0; }, 0, 0 },
        { "re-login", "/item/loggedout-once/H2", 10.3, "",
            [] {
                // The login page hangs from the re-login on; stop once it begins.
                const QStringList T = Trail();
                const int ItemAt = T.indexOf(QRegExp("GET /item/.*"));
                if (ItemAt < 0)
                    return false;
                Site().Set("login_page", "hang");
                return T.lastIndexOf(QRegExp("GET /config/login.*")) > ItemAt;
            },
            0, 0 },
        { "submit time", "/item/H3", 40, "",
            [this, Amount] {
                const std::unique_ptr<THTMLDocument> Doc = Main().WebBrowser1->Document();
                if (Status(0) != S("準備中") || !Doc)
                    return false;
                const THTMLElement Bid = Doc->all().item("Bid", 0);
                return !Bid.IsNil() && Bid.value() == Amount;
            },
            0, 0 },
        { "answer to the bid", "/item/H4", 10.3, "answer_delay=3",
            [] { return !Posts("/bid/check_passwd").isEmpty(); }, 1, 0 },
        { "answer to the confirmation", "/item/H5", 10.3, "confirm_delay=3",
            [] { return !Posts("/bid/confirm").isEmpty(); }, 1, 1 },
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Site().Reset();
        MessageBoxHooks::Log().clear();
        Main().LvItemitiran->clear();
        const std::string Setting = C.Setting;
        if (!Setting.empty())
            Site().Set(Setting.substr(0, Setting.find('=')), Setting.substr(Setting.find('=') + 1));
        Add({ "", BidDate, BidClock, Amount, "", Item(C.Path) });
        Add({ "", BidDate, BidClock, "1", "", Item("/item/Z9") });
        ClockAt(BidTime() - C.ClockBeforeBid / SecondsPerDay);
        StopWhen(C.Ready);
        Run();

        EXPECT_EQ(Status(0), "");
        EXPECT_EQ(Status(1), "");
        EXPECT_TRUE(Main().StopFlag);
        ExpectIdle();
        EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? "" : Messages()[0]);
        EXPECT_EQ(Posts("/bid/check_passwd").size(), C.Bids);
        EXPECT_EQ(Posts("/bid/confirm").size(), C.Confirms);
        EXPECT_EQ(Gets("/item/Z9"), 0);
    }
}

// A stop during the speed delay after the submit does not shorten the delay,
// and the confirmation post is still sent: the run ends only once the delay
// has run out, with the row's status back to empty and no other row visited.
// The delays run on the fake tick source, twenty times as fast as real time.
TEST_F(Monitor, StopDuringTheSpeedDelayAfterTheSubmit)
{
    Add({ "", BidDate, BidClock, "4400", "", Item("/item/S1") });
    Add({ "", BidDate, BidClock, "1", "", Item("/item/S2") });
    TickSpeed(20);
    double AnswerTick = -1;
    double StopTick = -1;
    Watcher([&] {
        if (Gets("/item/S1") == 0)
            return false;
        Main().cboBrowserSpeed->setCurrentIndex(0); // "速": 3000 ms from the next delay on
        // The answer's navigation has completed and the confirmation post is
        // not armed yet; 100 ms later the wait for the answer has surely
        // given way to the delay.
        const bool Answered = Status(0) == S("入札中") && Main().NaviCompFlag && !Main().WaitFlag
            && Main().WebBrowser1->LocationURL().find("/bid/check_passwd") != std::string::npos;
        if (!Answered)
            return false;
        if (AnswerTick < 0)
            AnswerTick = CurrentTick();
        if (CurrentTick() - AnswerTick < 100)
            return false;
        StopTick = CurrentTick();
        QTest::mouseClick(Main().b2, Qt::LeftButton);
        return true;
    });
    Run();
    const double EndTick = CurrentTick();

    ASSERT_GE(StopTick, 0);
    EXPECT_GE(EndTick - StopTick, 2500);
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "");
    ExpectIdle();
    EXPECT_EQ(Posts("/bid/check_passwd").size(), 1);
    EXPECT_EQ(Gets("/item/S2"), 0);
    // The confirmation post was issued before the stop was seen; it leaves
    // with the next turns of the event loop.
    ASSERT_TRUE(PumpUntil([] { return !Posts("/bid/confirm").isEmpty(); }, 5000));
    EXPECT_EQ(Posts("/bid/confirm")[0].Body.toStdString(), ExpectedConfirmation("S1", "4400").toStdString());
}

// The speed delay after the bid's answer counts from the answer's
// navigate-complete event: not from the submit (the answer's round trip would
// shorten it) nor from the poll step that saw the event. The fake tick source
// moves only as the test moves it: 5 s while the answer is on its way, 1 s
// between the answer's event and the poll step that sees it, then 10 ms at
// each turn of a watcher until the confirmation post is armed.
TEST_F(Monitor, TheSpeedDelayAfterTheAnswerCountsFromItsEvent)
{
    Add({ "", BidDate, BidClock, "900", "", Item("/item/G1") });
    std::uint32_t Tick = 0;
    SetWaitTickSource([&Tick] { return Tick; });
    std::int64_t AnsweredAt = -1; // the tick at the answer's event
    std::int64_t ArmedAt = -1; // the tick when the confirmation was armed
    QObject Observing;
    // "速" from the submit on (the row turns 入札中 just before it).
    QObject::connect(Main().LvItemitiran, &QTreeWidget::itemChanged, &Observing,
        [this, &ArmedAt](QTreeWidgetItem*, int Column) {
            if (Column == 4 && Status(0) == S("入札中") && ArmedAt < 0)
                Main().cboBrowserSpeed->setCurrentIndex(0);
        });
    QObject::connect(Main().WebBrowser1, &TWebBrowser::PostSent, &Observing, [&Tick](const QString& Url) {
        if (Url.contains(QLatin1String("/bid/check_passwd")))
            Tick += 5000;
    });
    // Connected after the window's own handler, so it runs after it.
    QObject::connect(
        Main().WebBrowser1, &TWebBrowser::NavigateComplete2, &Observing, [&](QWebFrame*, const QString& Url) {
            if (AnsweredAt < 0 && Url.contains(QLatin1String("/bid/check_passwd"))) {
                AnsweredAt = Tick;
                Tick += 1000;
            }
        });
    Watcher([&] {
        if (AnsweredAt < 0)
            return false;
        if (!Main().WaitFlag) {
            Tick += 10;
            return false;
        }
        ArmedAt = Tick;
        Main().cboBrowserSpeed->setCurrentIndex(-1); // no delay after the confirmation
        return true;
    });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    ASSERT_GE(AnsweredAt, 0);
    ASSERT_GE(ArmedAt, 0);
    EXPECT_GT(ArmedAt - AnsweredAt, 3000);
    EXPECT_LE(ArmedAt - AnsweredAt, 3200);
    EXPECT_EQ(Posts("/bid/confirm").size(), 1);
}

// Rows that are never due or never visited: monitoring goes on until stopped.
TEST_F(Monitor, RowsWithBadTimesOrStatusesAreSkipped)
{
    Add({ "", "2030/02/30", BidClock, "1", "", Item("/item/K1") }); // no such day
    Add({ "", BidDate, "12:60:00", "1", "", Item("/item/K2") }); // no such minute
    Add({ "", "x", "y", "1", "", Item("/item/K3") }); // not a date
    Add({ "", BidDate, BidClock, "1", S("　済　"), Item("/item/K4") }); // skipped, yet not done
    Add({ "", BidDate, BidClock, "1", S("入札中"), Item("/item/K5") }); // left by an earlier run
    Add({ "", BidDate, BidClock, "800", S("　"), Item("/item/K6") }); // blank: visited
    Add({ "", "2031/01/15", BidClock, "1", "", Item("/item/K7") }); // a year away: read at every pass
    bool StillMonitoring = false;
    int ReadsWhenDone = -1;
    StopWhen([&] {
        if (Status(5) != S("済"))
            return false;
        if (ReadsWhenDone < 0)
            ReadsWhenDone = ClockReads;
        // Several more passes have run without ending the loop.
        StillMonitoring = Main().MonitorFlag;
        return ClockReads >= ReadsWhenDone + 5;
    });
    Run();

    EXPECT_TRUE(StillMonitoring);
    const std::vector<std::string> Expected { "", "", "", S("　済　"), S("入札中"), S("済"), "" };
    for (int R = 0; R < 7; ++R)
        EXPECT_EQ(Status(R), Expected[R]) << "row " << R;
    EXPECT_EQ(Gets("/item/K"), 1);
    EXPECT_EQ(Gets("/item/K6"), 1);
}

// Nothing is cached between passes: a row edited or added while monitoring
// runs is seen with its new values.
TEST_F(Monitor, RowsEditedOrAddedWhileMonitoringAreSeen)
{
    Add({ "", "2031/01/15", BidClock, "1", "", Item("/item/R1") }); // a year away
    ClockAt(BidTime() - 10.3 / SecondsPerDay);
    Watcher([&] {
        if (ClockReads < 5)
            return false; // passes over the row as it was have run meanwhile
        Main().SetRowValue(0, 1, BidDate);
        Add({ "", BidDate, BidClock, "2", "", Item("/item/R2") });
        return true;
    });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    EXPECT_EQ(Status(1), S("済"));
    EXPECT_TRUE(
        InOrder(Trail(), { "GET /item/R1", "POST /bid/confirm", "GET /item/R2", "POST /bid/confirm" }))
        << Trail().join("\n").toStdString();
}

// In a list of the most rows the list holds, several rows are looked at per
// poll step. Rows due in its middle and at its end are bid, in list order,
// and each due row is bid before the next row is looked at: a row made due
// while the row before it is being bid is bid next.
TEST_F(Monitor, DueRowsLateInALongListAreBidInListOrder)
{
    const int Rows = static_cast<int>(MaxListRows);
    const int Middle = Rows / 2;
    const auto Path = [](int R) { return "/item/W" + std::to_string(R); };
    for (int R = 0; R < Rows; ++R) {
        const bool Due = R == Middle || R == Middle + 2 || R == Rows - 1;
        Add({ "", Due ? BidDate : "2031/01/15", BidClock, "1", "", Item(Path(R)) });
    }
    StopWhen([&] {
        if (Status(Middle) == S("準備中"))
            Main().SetRowValue(Middle + 1, 1, BidDate);
        return Status(Rows - 1) == S("済");
    });
    Run();

    QStringList Opened;
    for (const QString& T : Trail())
        if (T.startsWith("GET /item/"))
            Opened << T;
    QStringList Expected;
    for (const int R : { Middle, Middle + 1, Middle + 2, Rows - 1 })
        Expected << QString::fromStdString("GET " + Path(R));
    EXPECT_EQ(Opened.join("\n").toStdString(), Expected.join("\n").toStdString());
    EXPECT_EQ(Posts("/bid/confirm").size(), 4);
    for (const int R : { 0, Middle - 1, Middle + 3, Rows - 2 })
        EXPECT_EQ(Status(R), "") << "row " << R;
}

namespace {
    // Notes Reads at each poll step until it reaches Until, then presses stop.
    // Its steps come at the ticks of the timer that resumes the monitor's, one
    // step of each per tick, so two notes enclose one step of the monitor.
    TTask<> NoteAtEachStep(const int& Reads, int Until, std::vector<int>& Noted, TfrmMain& Main)
    {
        while (Reads < Until) {
            co_await PollStep();
            Noted.push_back(Reads);
        }
        Main.b2Click();
    }
} // namespace

// A pass looks at ceil(n/1000) rows per poll step: a list of up to 1000 rows
// one row at each, the longest list 10 at each. So a pass takes about a
// thousand steps (a second) however long the list, and no step holds the
// window for more than a handful of rows. Counted in rows looked at per step
// (the loop reads the clock once at each visit of a row not yet due), which
// a loaded machine leaves as they are.
TEST_F(Monitor, APassTakesAThousandStepsAtMostOfAFewRowsEach)
{
    const struct {
        int Rows;
        int PerStep;
    } Cases[] = { { 1000, 1 }, { 1001, 2 }, { static_cast<int>(MaxListRows), 10 } };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Rows);
        Main().LvItemitiran->clear();
        for (int R = 0; R < C.Rows; ++R)
            Add({ "", "2031/01/15", BidClock, "1", "", Item("/item/Y1") }); // a year away
        ClockStill(BidTime());
        std::vector<int> Noted;
        TJob Noting;
        Noting.Start(NoteAtEachStep(ClockReads, 2 * C.Rows, Noted, Main()), {}); // two passes
        Run();

        int MostInAStep = 0;
        int StepsWithRows = 0;
        for (std::size_t K = 1; K < Noted.size(); ++K) {
            const int InStep = Noted[K] - Noted[K - 1];
            MostInAStep = std::max(MostInAStep, InStep);
            StepsWithRows += InStep > 0;
        }
        EXPECT_EQ(MostInAStep, C.PerStep);
        EXPECT_LE(StepsWithRows, 2 * ((C.Rows + C.PerStep - 1) / C.PerStep));
        EXPECT_EQ(Gets("/item/Y1"), 0);
    }
}

TEST_F(Monitor, DueFromExactlyOneMinuteBeforeTheBidTime)
{
    Add({ "", BidDate, BidClock, "1", "", Item("/item/L1") });
    // 1 ms early, the clock standing still: the loop visits the row pass
    // after pass (each visit reads the clock once) and never opens it.
    ClockStill(IncMinute(BidTime(), -1) - 1.0 / (SecondsPerDay * 1000));
    StopWhen([this] { return ClockReads >= 5; });
    Run();
    EXPECT_GE(ClockReads, 5);
    EXPECT_EQ(Gets("/item/L1"), 0);

    // From the due time on it is visited; stopped at once in the submit-time wait.
    Site().Reset();
    ClockStill(IncMinute(BidTime(), -1));
    StopWhen([this] { return Status(0) == S("準備中") && Gets("/item/L1") > 0; });
    Run();
    EXPECT_EQ(Gets("/item/L1"), 1);
    EXPECT_TRUE(Posts("/bid/check_passwd").isEmpty());
}

TEST_F(Monitor, StartIsRefusedOrLoginFails)
{
    // Messages as UTF-8.
    const std::string NoRows = "入札予約が1件もありません.";
    const std::string NeedAccount = "Yahoo! JAPAN ID と　パスワードは入力必須です.";
    const std::string LoginFailed = "ログイン処理失敗";
    const struct {
        const char* Name;
        bool Rows;
        QString ID;
        QString Password;
        const char* LoginPage; // the site's login page setting
        std::string Message;
        QByteArray LoginSent; // the login value posted, or empty when no login post
    } Cases[] = {
        { "empty list", false, "tarn_user", "x", "normal", NoRows, "" },
        { "blank ID", true, " \t ", "x", "normal", NeedAccount, "" },
        { "empty password", true, "tarn_user", "", "normal", NeedAccount, "" },
        { "blank password", true, "tarn_user", "\t", "normal", NeedAccount, "" },
        // Full-width spaces are not trimmed: the ID goes to the login as typed.
        { "full-width ID", true, QStringLiteral("　　"), "x", "normal", LoginFailed, "%81@%81@" },
        { "wrong password: no logged-in marker", true, "tarn_user", "wrong", "normal", LoginFailed,
            "tarn_user" },
        { "login page without its form", true, "tarn_user", "x", "nomarker", LoginFailed, "" },
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Site().Reset();
        Site().Set("login_page", C.LoginPage);
        MessageBoxHooks::Log().clear();
        Main().LvItemitiran->clear();
        if (C.Rows)
            Add({ "", BidDate, BidClock, "1", "", Item("/item/M1") });
        Main().eID->setText(C.ID);
        Main().ePassword->setText(C.Password);
        Run();

        EXPECT_EQ(Messages(), std::vector<std::string> { C.Message });
        ExpectIdle();
        const QList<TSiteRequest> Logins = Posts("/config/login");
        if (C.LoginSent.isEmpty()) {
            EXPECT_TRUE(Logins.isEmpty());
        } else {
            ASSERT_EQ(Logins.size(), 1);
            EXPECT_EQ(Field(Logins[0].Body, "login"), C.LoginSent);
        }
        EXPECT_EQ(Gets("/item/"), 0);
        if (C.Rows) {
            EXPECT_EQ(Status(0), "");
        }
    }
}

TEST_F(Monitor, PasswordWithBlanksIsUsedUntrimmed)
{
    Site().Set("password", " p w ");
    Main().ePassword->setText(" p w ");
    Add({ "", BidDate, BidClock, "1", "", Item("/item/P1") });
    Run();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Status(0), S("済"));
    ASSERT_EQ(Posts("/config/login").size(), 1);
    EXPECT_EQ(Field(Posts("/config/login")[0].Body, "passwd"), "+p+w+");
}

// While monitoring runs, rows keep their positions and the window stays open.
TEST_F(Monitor, DeleteSortAndCloseAreHeldBackWhileMonitoring)
{
    Add({ "b", "2031/01/01", BidClock, "1", "", Item("/item/Q1") }); // far from due
    Add({ "a", "2031/01/02", BidClock, "1", "", Item("/item/Q2") });
    Main().LvItemitiran->topLevelItem(0)->setSelected(true);
    bool CloseRefused = false;
    bool StillVisible = false;
    StopWhen([&] {
        if (!Main().MonitorFlag || Gets("/config/login") == 0)
            return false;
        QTest::mouseClick(Main().bDelete, Qt::LeftButton);
        Main().bDeleteClick();
        QHeaderView* Header = Main().LvItemitiran->header();
        QTest::mouseClick(Header->viewport(), Qt::LeftButton, {},
            QPoint(Header->sectionViewportPosition(0) + 5, Header->height() / 2));
        CloseRefused = !Main().close();
        StillVisible = Main().isVisible();
        return true;
    });
    Run();

    EXPECT_TRUE(CloseRefused);
    EXPECT_TRUE(StillVisible);
    ASSERT_EQ(Main().LvItemitiran->topLevelItemCount(), 2);
    EXPECT_EQ(Main().RowValue(0, 0), "b");
    EXPECT_EQ(Main().RowValue(1, 0), "a");
    ExpectIdle();

    // Once monitoring has ended, the same header click sorts.
    QHeaderView* Header = Main().LvItemitiran->header();
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {},
        QPoint(Header->sectionViewportPosition(0) + 5, Header->height() / 2));
    EXPECT_EQ(Main().RowValue(0, 0), "a");
}

// An error the loop does not handle (an item page that is not an HTML
// document) leaves it: the window is idle again, the error is shown and the
// row keeps the status it had.
TEST_F(Monitor, ErrorLeavesTheLoopAndIsShown)
{
    Add({ "", BidDate, BidClock, "1", "", Item("/plain.txt") });
    Run();
    ExpectIdle(false); // the row's title stays: the sequence did not return
    EXPECT_EQ(Status(0), S("準備中"));
    // Shown from the main loop once the window is idle.
    EXPECT_TRUE(PumpUntil([] { return !MessageBoxHooks::Log().empty(); }, 5000));
    EXPECT_EQ(MessageBoxHooks::Log().size(), 1u);
}

// Whatever the user has open in the window (the reservation editor, a
// message box of the editor, the editor fetching a page), the bid leaves at
// its moment: the poll steps go on in the open dialog's loop. Each dialog
// opens while the sequence waits for the submit time and closes only once
// the row is done (the fetch is then cancelled).
TEST_F(Monitor, ABidKeepsItsMomentWhileADialogIsOpen)
{
    const struct {
        const char* Name;
        // Runs inside the editor's loop once it is shown.
        std::function<void(TfrmSub1&)> InEditor;
    } Cases[] = {
        { "the editor open", [](TfrmSub1&) {} },
        { "a message box of the editor open",
            [](TfrmSub1& Sub) {
                // OK without an amount: "入札金額を入力してください." stays up.
                Sub.eURL->setText(SjisToQ(Site().AuctionUrl("/item/K9")));
                QTest::mouseClick(Sub.bOK, Qt::LeftButton);
            } },
        { "the editor fetching an item page that takes 6 s",
            [](TfrmSub1& Sub) {
                Sub.eURL->setText(SjisToQ(Site().AuctionUrl("/slow/6/item/K9")));
                Sub.eKINGAKU->setText(QStringLiteral("100"));
                QTest::mouseClick(Sub.bOK, Qt::LeftButton);
            } },
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Site().Reset();
        MessageBoxHooks::Log().clear();
        Main().LvItemitiran->clear();
        ClockAt(BidTime() - 13 / SecondsPerDay); // the submit time 3 s after the start
        Add({ "", BidDate, BidClock, "4400", "", Item("/item/K1") });

        // Message boxes stay up until the row is done.
        std::vector<QPointer<QMessageBox>> Boxes;
        MessageBoxHooks::SetOnShow([&Boxes](QMessageBox* Box) { Boxes.emplace_back(Box); });
        bool Opened = false;
        bool DoneWhileOpen = false;
        QElapsedTimer Since;
        Since.start();
        QTimer Closer;
        bool Closing = false;
        QObject::connect(&Closer, &QTimer::timeout, [&] {
            // Closed at the latest after 20 s, so that a monitor held back
            // by the dialog fails the test instead of hanging it. Boxes that
            // come up while it closes are closed too.
            if (!Closing) {
                if (!Sub().isVisible() || (Status(0) != S("済") && Since.elapsed() < 20000))
                    return;
                DoneWhileOpen = Status(0) == S("済");
                Closing = true;
            }
            for (const QPointer<QMessageBox>& Box : Boxes)
                if (Box && Box->isVisible())
                    Box->done(0);
            if (Sub().isVisible())
                QTimer::singleShot(0, &Sub(), [this] { QTest::mouseClick(Sub().bCancel, Qt::LeftButton); });
        });
        Closer.start(5);
        // "新規追加" pressed in the submit-time wait, 1.5 s before the submit.
        Watcher([&] {
            if (Status(0) != S("準備中") || QDateTime::currentMSecsSinceEpoch() < StartEpochMs + 1500)
                return false;
            Opened = true;
            QTimer::singleShot(0, &Sub(), [this, &C] { C.InEditor(Sub()); });
            QTest::mouseClick(Main().bAdd, Qt::LeftButton); // returns when the editor closes
            return true;
        });
        Run();

        EXPECT_TRUE(Opened);
        EXPECT_TRUE(DoneWhileOpen);
        EXPECT_EQ(Status(0), S("済"));
        const QList<TSiteRequest> Bids = Posts("/bid/check_passwd");
        ASSERT_EQ(Bids.size(), 1);
        const double SubmitEpoch = (StartEpochMs + 3000) / 1000.0;
        EXPECT_GE(Bids[0].Time, SubmitEpoch - 0.02);
        EXPECT_LE(Bids[0].BodyTime, SubmitEpoch + 1.5);
        ASSERT_EQ(Posts("/bid/confirm").size(), 1);
        EXPECT_EQ(
            Posts("/bid/confirm")[0].Body.toStdString(), ExpectedConfirmation("K1", "4400").toStdString());
        MessageBoxHooks::SetOnShow(
            [](QMessageBox* Box) { QTimer::singleShot(0, Box, [Box] { Box->done(0); }); });
    }
}

// The stop button pressed while a dialog is open (a click the dialog's loop
// delivers) ends monitoring there: the row goes back to empty and the
// window is idle again, the dialog still open. Before it, the window's close
// is refused.
TEST_F(Monitor, StopWhileADialogIsOpen)
{
    ClockAt(BidTime() - 40 / SecondsPerDay); // the submit time 30 s away
    Add({ "", BidDate, BidClock, "10", "", Item("/item/S1") });
    bool CloseRefused = false;
    bool IdleWhileOpen = false;
    QElapsedTimer Since;
    Since.start();
    QTimer Inside;
    QObject::connect(&Inside, &QTimer::timeout, [&] {
        if (!Sub().isVisible())
            return;
        // Closed at the latest after 10 s: a monitor held back by the
        // dialog fails the test instead of hanging it.
        if (Main().MonitorFlag && Since.elapsed() < 10000) {
            CloseRefused = !Main().close();
            Main().b2->click();
            return;
        }
        IdleWhileOpen = Main().b1->isEnabled() && Status(0).empty();
        Inside.stop();
        QTest::mouseClick(Sub().bCancel, Qt::LeftButton);
    });
    Inside.start(5);
    Watcher([&] {
        if (Status(0) != S("準備中") || Gets("/item/S1") == 0)
            return false;
        QTest::mouseClick(Main().bAdd, Qt::LeftButton);
        return true;
    });
    Run();

    EXPECT_TRUE(CloseRefused);
    EXPECT_TRUE(IdleWhileOpen);
    EXPECT_EQ(Status(0), "");
    EXPECT_TRUE(Main().StopFlag);
    ExpectIdle();
    EXPECT_TRUE(Posts("/bid/check_passwd").isEmpty());
}

// The editor's OK rewrites the row whose sequence runs: the new values are
// written, the status the monitor set is not written back over, and the
// monitor's later statuses reach the row and the file.
TEST_F(Monitor, EditingTheRowUnderBidKeepsTheMonitorsStatus)
{
    ClockAt(BidTime() - 13 / SecondsPerDay);
    Add({ "", BidDate, BidClock, "500", "", Item("/item/E1") });
    Main().LvItemitiran->topLevelItem(0)->setSelected(true);
    std::string StatusAtEdit;
    Watcher([&] {
        if (Status(0) != S("準備中") || Gets("/item/E1") == 0)
            return false;
        QTimer::singleShot(0, &Sub(), [&] {
            StatusAtEdit = Status(0);
            Sub().eKINGAKU->setText(QStringLiteral("777"));
            QTest::mouseClick(Sub().bOK, Qt::LeftButton);
        });
        // An OK that does not close the editor (a failed fetch) fails the
        // test instead of hanging it.
        QTimer::singleShot(20000, &Sub(), [this] {
            if (Sub().isVisible())
                QTest::mouseClick(Sub().bCancel, Qt::LeftButton);
        });
        QTest::mouseClick(Main().bEdit, Qt::LeftButton);
        return true;
    });
    Run();

    EXPECT_EQ(StatusAtEdit, S("準備中"));
    EXPECT_EQ(Main().RowValue(0, 3), "777");
    EXPECT_EQ(Status(0), S("済"));
    EXPECT_EQ(Field(Posts("/bid/check_passwd").value(0).Body, "Bid"), "500"); // taken before the edit
    EXPECT_TRUE(QTest::qWaitFor([this] { return Main().ListWriter().Idle(); }, 10000));
    const std::string OnDisk = ReadFile(QStringLiteral("item.lst"));
    EXPECT_NE(OnDisk.find("\"777\",\"" + S("済") + "\""), std::string::npos) << OnDisk;
}

// The confirmation post places the bid: by the time it reaches the site the
// row is on disk with a status the loop never visits, so a crash from then
// on (until the row is saved done) cannot bid it again. Saves replace the
// file whole, so what is read here is what a kill at that moment leaves.
TEST_F(Monitor, TheRowIsOnDiskAsBiddingBeforeTheConfirmationLeaves)
{
    Main().cboBrowserSpeed->setCurrentIndex(0); // "速": a delay after each step
    TickSpeed(10);
    Add({ "", BidDate, BidClock, "800", "", Item("/item/D1") });
    std::string OnDisk = "<not read>";
    Watcher([&] {
        if (Posts("/bid/confirm").isEmpty())
            return false;
        OnDisk = ReadFile(QStringLiteral("item.lst"));
        return true;
    });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    EXPECT_EQ(OnDisk,
        "\"item " + Item("/item/D1") + "\",\"" + BidDate + "\",\"" + BidClock + "\",\"800\",\"" + S("入札中")
            + "\",\"" + Item("/item/D1") + "\"\r\n");
}

// A disk on which every sync of the list file takes 2 s, as a busy or network
// disk may. Each save of the list (two syncs) then outlasts the speed delay,
// and the first row's saves are still under way when the second row's
// submit time comes: the confirmation leaves at the end of its delay and
// the second bid form at its moment all the same, and the newest rows reach
// the disk after.
TEST_F(Monitor, ASlowDiskHoldsNoBidBack)
{
    Main().cboBrowserSpeed->setCurrentIndex(0); // "速"
    TickSpeed(10); // its 3000 ms pass in 300 ms
    const double DelayS = 0.3;
    TTestDisk Disk;
    Disk.SyncMs = 2000;
    std::vector<double> Answers; // when each bid's answer was shown
    QObject::connect(Main().WebBrowser1, &TWebBrowser::NavigateComplete2, &Main(),
        [&Answers](QWebFrame*, const QString& Url) {
            if (Url.contains(QLatin1String("/bid/check_passwd")))
                Answers.push_back(QDateTime::currentMSecsSinceEpoch() / 1000.0);
        });
    ClockAt(BidTime() - 13 / SecondsPerDay); // the first submit 3 s after the start, the second 6 s
    Add({ "", BidDate, BidClock, "100", "", Item("/item/W1") });
    Add({ "", BidDate, "12:00:03", "200", "", Item("/item/W2") });
    Run();

    EXPECT_EQ(Status(0), S("済"));
    EXPECT_EQ(Status(1), S("済"));
    const QList<TSiteRequest> Bids = Posts("/bid/check_passwd");
    const QList<TSiteRequest> Confirms = Posts("/bid/confirm");
    ASSERT_EQ(Bids.size(), 2);
    ASSERT_EQ(Confirms.size(), 2);
    ASSERT_EQ(Answers.size(), 2u);
    for (int K = 0; K < 2; ++K) {
        SCOPED_TRACE(K);
        const double Submit = (StartEpochMs + 3000 + 3000 * K) / 1000.0;
        EXPECT_GE(Bids[K].Time, Submit - 0.02);
        EXPECT_LE(Bids[K].BodyTime, Submit + 1.5);
        const double Post = Answers[static_cast<std::size_t>(K)] + DelayS;
        EXPECT_GE(Confirms[K].Time, Post - 0.02);
        EXPECT_LE(Confirms[K].BodyTime, Post + 1.5);
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return Main().ListWriter().Idle(); }, 20000));
    const std::string OnDisk = ReadFile(QStringLiteral("item.lst"));
    EXPECT_NE(OnDisk.find("\"100\",\"" + S("済") + "\""), std::string::npos) << OnDisk;
    EXPECT_NE(OnDisk.find("\"200\",\"" + S("済") + "\""), std::string::npos) << OnDisk;
    EXPECT_TRUE(Messages().empty());
}

// A full disk across a bid: the failed save is shown once, in a box that
// stays up while the row is bid to its end, and once the disk has room the
// list reaches it with no one acting.
TEST_F(Monitor, AFullDiskIsShownOnceAndTheListIsSavedOnceThereIsRoom)
{
    TTestDisk Disk;
    Disk.Full = true;
    ClockAt(BidTime() - 13 / SecondsPerDay);
    Add({ "", BidDate, BidClock, "300", "", Item("/item/F1") });
    // The box stays up until the row is done (20 s at the latest).
    std::vector<QPointer<QMessageBox>> Boxes;
    std::string StatusAtBox = "<no box>";
    MessageBoxHooks::SetOnShow([&](QMessageBox* Box) {
        Boxes.emplace_back(Box);
        StatusAtBox = Status(0);
    });
    bool DoneWhileOpen = false;
    QElapsedTimer Since;
    Since.start();
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        for (const QPointer<QMessageBox>& Box : Boxes)
            if (Box && Box->isVisible() && (Status(0) == S("済") || Since.elapsed() > 20000)) {
                DoneWhileOpen = Status(0) == S("済");
                Box->done(0);
            }
    });
    Closer.start(5);
    Run();
    Pump(200);

    EXPECT_EQ(Status(0), S("済"));
    EXPECT_EQ(Posts("/bid/check_passwd").size(), 1);
    EXPECT_EQ(Posts("/bid/confirm").size(), 1);
    EXPECT_EQ(StatusAtBox, S("入札中"));
    EXPECT_TRUE(DoneWhileOpen);
    const std::vector<std::string> Expected {
        QStringLiteral("ファイル \"item.lst\" を作成できません。No space left on device").toStdString()
    };
    EXPECT_EQ(Messages(), Expected);
    EXPECT_EQ(ReadFile(QStringLiteral("item.lst")), "<missing>");

    Disk.Full = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return ReadFile(QStringLiteral("item.lst")).find(S("済")) != std::string::npos; },
        TFileWriter::RetryMs + 5000));
    EXPECT_EQ(Messages(), Expected);
}

// A bid prefix that ends inside the host name ("http://127.0.0.1", as the
// build's "http://page" does).
class MonitorPrefixInHost : public Monitor {
protected:
    TSiteConfig WindowConfig() const override
    {
        TSiteConfig Config = Site().Config();
        Config.BidURLPrefix = "http://127.0.0.1";
        return Config;
    }
};

// Item pages whose form holding "subbtn1" the engine would send elsewhere,
// or with the password in its address: a seller's form ahead of the bid form
// posting to another address behind user info or to a longer address, a bid
// form sent with GET, one posting elsewhere whose page makes getAttribute
// report the bid address, and one whose page replaces submit with one that
// retargets it. None is sent; the password reaches only the login post.
TEST_F(MonitorPrefixInHost, TheAccountGoesOnlyWhereTheSiteIs)
{
    const QByteArray Plain = QByteArray::fromStdString(Site().Password());
    const QByteArray Encoded = QByteArray::fromStdString(HTTPEncode(Site().Password()));
    for (const char* Path : { "/item/userinfo/P1", "/item/longhost/P2", "/item/get/P3", "/item/getattr/P4",
             "/item/submitover/P5" }) {
        SCOPED_TRACE(Path);
        Site().Reset();
        Main().LvItemitiran->clear();
        Add({ "", BidDate, BidClock, "700", "", Item(Path) });
        ClockAt(BidTime() - 10.3 / SecondsPerDay);
        Run();
        Pump(200);

        EXPECT_EQ(Status(0), S("済"));
        ExpectIdle();
        EXPECT_TRUE(Site().Requests("/steal").isEmpty()) << Trail().join("\n").toStdString();
        EXPECT_TRUE(Site().Requests("/bid/").isEmpty()) << Trail().join("\n").toStdString();
        for (const TSiteRequest& R : Site().Requests()) {
            QByteArray All = R.Path.toLatin1() + R.Body;
            for (const auto& H : R.Headers)
                All += H.first + ": " + H.second + "\n";
            if (All.contains(Plain) || All.contains(Encoded)) {
                EXPECT_EQ(R.Method + " " + R.Scheme + " " + R.Role + " " + R.Path,
                    QStringLiteral("POST https login /config/login"));
            }
        }
    }
}

// The confirmation post's address is BidURLPrefix and the action text the
// answer page gives after it; with a prefix that ends inside the host name,
// that text could name another host. Such an answer counts as one without a
// confirmation form: nothing is posted.
TEST_F(MonitorPrefixInHost, TheConfirmationGoesOnlyToABidHost)
{
    const std::string Bid = "http://127.0.0.1:" + std::to_string(Site().BidPort()) + "/bid/confirm";
    const struct {
        const char* Name;
        std::string Page;
        std::string Address;
    } Cases[] = {
        { "a bid host", "<form action=\"" + Bid + "\" method=post>", Bid },
        { "another host behind user info", "<form action=\"http://127.0.0.1:80@127.0.0.2:80/steal\">", "" },
        { "a longer host name", "<form action=\"http://127.0.0.12:80/steal\">", "" },
        { "no confirmation form", "<form action=\"/bid/confirm\">", "" },
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Main().ConfirmationAddress(C.Page), C.Address) << C.Name;
}

} // namespace
