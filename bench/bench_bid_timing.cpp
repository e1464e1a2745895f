// How close to their moments the bid form and the confirmation reach the
// site whole (also for the last row of a list of the most rows the list
// holds), and how much processor the monitor uses while no row is due, and
// how long one pass over the rows takes then; and how far apart two rows
// must be due for the second to be bid on time.
// Figures, not tests: a real main window on the system clock, the real web
// engine and the local auction site on loopback, set to behave like a site
// across a network: it acts on a request once the whole request is in, the
// kernel delays its acknowledgements, it closes a connection left idle for
// 5 s, and it reads the first request of a new connection 20 ms after
// accepting it (the round trip a new connection costs). Its item pages carry
// a description of about 3000 elements.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/datetime.h"
#include "platform/filewriter.h"
#include "platform/forms.h"
#include "platform/inifiles.h"
#include "platform/sjis.h"
#include "platform/webbrowser.h"
#include "support/disk.h"
#include "support/site.h"
#include "textutil/listfile.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWebFrame>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Started at first use, stopped before the application object goes.
std::unique_ptr<TLocalSite> GSite;
TLocalSite& Site()
{
    if (!GSite)
        GSite = std::make_unique<TLocalSite>();
    return *GSite;
}

// A main window in its own working directory, logged-out, the start page
// loaded, the site's account entered and the browser speed chosen.
struct TWindow {
    QTemporaryDir Dir;
    QString OldDir = QDir::currentPath();
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmSub1> Editor;

    explicit TWindow(int Speed)
    {
        QDir::setCurrent(Dir.path());
        TRegIniFile("Software\\quorvel\\tarnwick").WriteString("setting", "agree", "1");
        Main = std::make_unique<TfrmMain>(Site().Config(), Site().CaCertificates());
        frmMain = Main.get();
        Editor = std::make_unique<TfrmSub1>(Site().Config());
        frmSub1 = Editor.get();
        Main->show();
        QEventLoop Loaded;
        QObject::connect(Main->WebBrowser1, &QWebView::loadFinished, &Loaded, &QEventLoop::quit);
        QTimer::singleShot(10000, &Loaded, &QEventLoop::quit);
        Loaded.exec();
        Site().Reset();
        Main->eID->setText(QString::fromStdString(Site().UserID()));
        Main->ePassword->setText(QString::fromStdString(Site().Password()));
        Main->cboBrowserSpeed->setCurrentIndex(Speed);
    }
    ~TWindow()
    {
        frmSub1 = nullptr;
        Editor.reset();
        frmMain = nullptr;
        Main.reset();
        QDir::setCurrent(OldDir);
    }

    // Starts monitoring and runs the event loop until it has ended.
    void Monitor()
    {
        QEventLoop Ended;
        QObject::connect(Main.get(), &TfrmMain::MonitorEnded, &Ended, &QEventLoop::quit);
        Main->b1Click();
        if (Main->Monitoring())
            Ended.exec();
    }

    void Add(const QDateTime& Bid, const std::string& Path)
    {
        const int R = Main->AddRow();
        Main->SetRowValue(R, 0, Path);
        Main->SetRowValue(R, 1, Bid.toString("yyyy/MM/dd").toStdString());
        Main->SetRowValue(R, 2, Bid.toString("HH:mm:ss").toStdString());
        Main->SetRowValue(R, 3, "1000");
        Main->SetRowValue(R, 4, "");
        Main->SetRowValue(R, 5, Site().AuctionUrl(Path));
    }
};

// Figures of a sample in milliseconds: median, 90th percentile (nearest
// rank) and maximum.
struct TFigures {
    std::size_t Count = 0;
    double Median = 0;
    double P90 = 0;
    double Max = 0;
};
TFigures Figures(std::vector<double> V)
{
    TFigures F;
    F.Count = V.size();
    if (V.empty())
        return F;
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    F.Median = N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
    F.P90 = V[static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(N))) - 1];
    F.Max = V.back();
    return F;
}

void Print(const char* What, const TFigures& F, const char* Goal)
{
    std::printf("  %-58s n=%-3zu median %8.3f  p90 %8.3f  max %8.3f ms   (goal: %s)\n", What, F.Count,
        F.Median, F.P90, F.Max, Goal);
}

double EpochNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

// Bids of several reservations in one monitor run, their submit times
// spaced so that each sequence (the item page and its speed delays
// included) is ready before its own submit time, and so that the site has
// closed the bid host's connection of the bid before (idle 5 s) by then.
//
// With sync_ms, every sync of the list file (two a save: the file's, then its
// directory's) takes that long, as on a busy or network disk; the figures
// then show that the bids do not wait for the disk. The save of each row as
// bidding starts when its bid form has left; how long before the
// confirmation reaches the site that save has ended is printed too
// (negative: the confirmation left first).
void BM_BidArrival(benchmark::State& State)
{
    const int Speed = static_cast<int>(State.range(0));
    const bool Editor = State.range(1) != 0;
    const int SyncMs = static_cast<int>(State.range(2));
    TTestDisk Disk;
    Disk.SyncMs = SyncMs;
    const double DelayS = Speed == 0 ? 3 : 0;
    const int Rows = 10;
    const int Gap = Speed < 0 ? 7 : 10; // seconds between submit times
    const int Lead = Speed < 0 ? 4 : 16; // seconds from the start to the first submit (login, item page)
    std::vector<double> BidMs, ConfirmMs, LoginGap, BidGap, ConfirmGap, SavedAheadMs;
    int Ahead = 0;
    for (auto _ : State) {
        TWindow W(Speed);
        Site().Set("idle_close", "5");
        Site().Set("connect_delay_ms", "20");
        Site().Set("item_elements", "3000");
        // When each save of the list ended (the writer's thread tells).
        std::vector<double> Saved;
        std::mutex SavedMutex;
        QObject::connect(
            &W.Main->ListWriter(), &TFileWriter::Written, W.Main.get(),
            [&](quint64, bool Ok, const QByteArray&, bool) {
                const std::lock_guard<std::mutex> Lock(SavedMutex);
                if (Ok)
                    Saved.push_back(EpochNow());
            },
            Qt::DirectConnection);
        // When the answer to each bid is shown: its navigate-complete event,
        // which ends the wait that the speed delay follows.
        std::vector<double> Answers;
        QObject::connect(W.Main->WebBrowser1, &TWebBrowser::NavigateComplete2, W.Main.get(),
            [&Answers](QWebFrame*, const QString& Url) {
                if (Url.contains("/bid/check_passwd"))
                    Answers.push_back(EpochNow());
            });
        QDateTime First = QDateTime::currentDateTime().addSecs(10 + Lead);
        First.setTime(QTime(First.time().hour(), First.time().minute(), First.time().second()));
        std::vector<double> SubmitEpoch;
        for (int K = 0; K < Rows; ++K) {
            const QDateTime Bid = First.addSecs(static_cast<qint64>(K) * Gap);
            W.Add(Bid, "/item/T" + std::to_string(K));
            SubmitEpoch.push_back(Bid.toMSecsSinceEpoch() / 1000.0 - 10);
        }
        // With the editor: the reservation editor is opened ("新規追加") 3 s
        // before each submit time and left open until 2 s after it, as a user
        // adding a reservation meanwhile would.
        std::vector<std::unique_ptr<QTimer>> EditorTimers;
        if (Editor) {
            for (const double Submit : SubmitEpoch) {
                const qint64 OpenIn = static_cast<qint64>((Submit - 3 - EpochNow()) * 1000);
                auto T = std::make_unique<QTimer>();
                T->setSingleShot(true);
                QObject::connect(T.get(), &QTimer::timeout, W.Main.get(), [&W] {
                    QTimer::singleShot(5000, W.Editor.get(), [&W] { W.Editor->bCancel->click(); });
                    W.Main->bAddClick();
                });
                T->start(static_cast<int>(std::max<qint64>(0, OpenIn)));
                EditorTimers.push_back(std::move(T));
            }
        }
        W.Monitor();
        // The last saves end before the figures are read.
        QElapsedTimer Since;
        Since.start();
        while (!W.Main->ListWriter().Idle() && Since.elapsed() < 60000)
            QThread::msleep(10);
        const std::lock_guard<std::mutex> Lock(SavedMutex);
        std::map<int, double> BidArrived;

        const auto Row = [](const TSiteRequest& R) {
            const int At = R.Body.indexOf("ItemID=T");
            return At < 0 ? -1 : R.Body.mid(At + 8).split('&').first().toInt();
        };
        int Answer = 0;
        for (const TSiteRequest& R : Site().Requests()) {
            if (R.Method != "POST")
                continue;
            const double Gap = (R.BodyTime - R.Time) * 1000;
            if (R.Path.startsWith("/config/login")) {
                LoginGap.push_back(Gap);
            } else if (R.Path.startsWith("/bid/check_passwd") && Row(R) >= 0) {
                const int K = Row(R);
                const double Submit = SubmitEpoch[static_cast<std::size_t>(K)];
                BidMs.push_back((R.BodyTime - Submit) * 1000);
                BidArrived[K] = R.Time;
                BidGap.push_back(Gap);
                const bool Warm = R.ConnIndex == 1 && R.ConnOpened < Submit - 0.1;
                Ahead += Warm;
                std::printf("speed %2d  row %d  bid form whole %+8.3f ms after its submit time (%s)\n", Speed,
                    K, BidMs.back(), Warm ? "connection opened ahead" : "connection in use or opened by it");
            } else if (R.Path.startsWith("/bid/confirm")) {
                ConfirmGap.push_back(Gap);
                // The row's save as bidding: the first to end after its bid
                // form (the row before was saved done seconds earlier).
                if (const auto Bid = BidArrived.find(Row(R)); Bid != BidArrived.end()) {
                    const auto Save = std::lower_bound(Saved.begin(), Saved.end(), Bid->second - 1.0);
                    if (Save != Saved.end())
                        SavedAheadMs.push_back((R.Time - *Save) * 1000);
                }
                if (Answer < static_cast<int>(Answers.size())) {
                    ConfirmMs.push_back(
                        (R.BodyTime - (Answers[static_cast<std::size_t>(Answer)] + DelayS)) * 1000);
                    std::printf("speed %2d  confirmation whole %+8.3f ms after the answer shown + the delay"
                                " (request %d of its connection, opened %.3f s before)\n",
                        Speed, ConfirmMs.back(), R.ConnIndex, R.BodyTime - R.ConnOpened);
                }
                ++Answer;
            }
        }
    }
    if (BidMs.empty()) {
        State.SkipWithError("no bid form reached the site");
        return;
    }
    const TFigures Bid = Figures(BidMs);
    const TFigures Confirm = Figures(ConfirmMs);
    std::printf("speed %s%s%s: %zu bids; %d of them on a connection opened ahead of the submit\n",
        Speed < 0 ? "none" : "\xe9\x80\x9f (3000 ms)", Editor ? ", the editor open across each submit" : "",
        SyncMs > 0 ? (", every sync of the list taking " + std::to_string(SyncMs) + " ms").c_str() : "",
        Bid.Count, Ahead);
    Print("bid form whole at the site - its submit time", Bid, "median < 5, p90 < 10");
    Print("confirmation whole - (answer shown + speed delay)", Confirm, "median < 5, p90 < 10");
    const TFigures SavedAhead = Figures(SavedAheadMs);
    Print("bidding row saved, ahead of the confirmation", SavedAhead, "> 0 on a healthy disk");
    std::printf("  (least ahead %.3f ms)\n",
        SavedAheadMs.empty() ? 0.0 : *std::min_element(SavedAheadMs.begin(), SavedAheadMs.end()));
    Print("header-to-body gap, login post", Figures(LoginGap), "< 1");
    Print("header-to-body gap, bid form", Figures(BidGap), "< 1");
    Print("header-to-body gap, confirmation", Figures(ConfirmGap), "< 1");
    State.counters["bid_median_ms"] = Bid.Median;
    State.counters["bid_p90_ms"] = Bid.P90;
    State.counters["bid_max_ms"] = Bid.Max;
    State.counters["confirm_median_ms"] = Confirm.Median;
    State.counters["confirm_p90_ms"] = Confirm.P90;
    State.counters["confirm_max_ms"] = Confirm.Max;
    State.counters["gap_max_ms"]
        = std::max({ Figures(LoginGap).Max, Figures(BidGap).Max, Figures(ConfirmGap).Max });
    State.counters["bids"] = static_cast<double>(Bid.Count);
    State.counters["saved_ahead_median_ms"] = SavedAhead.Median;
    State.counters["warm_bids"] = Ahead;
}
BENCHMARK(BM_BidArrival)
    ->ArgNames({ "speed", "editor", "sync_ms" })
    ->Args({ -1, 0, 0 })
    ->Args({ 0, 0, 0 })
    ->Args({ 0, 1, 0 })
    ->Args({ -1, 0, 1000 })
    ->Args({ 0, 0, 1000 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two reservations due gap_s seconds apart. Monitoring bids one row at a
// time: the second row's item page opens only once the first row has ended
// (its confirmation, and the speed delay after it). The figure is how late
// the second row's bid form is whole at the site (its submit time is ten
// seconds before its bid time); the first row's is printed beside it.
void BM_RowsDueCloseTogether(benchmark::State& State)
{
    const int Speed = static_cast<int>(State.range(0));
    const int GapS = static_cast<int>(State.range(1));
    const int DelayS = Speed < 0 ? 0 : Speed == 0 ? 3 : Speed == 1 ? 8 : 15;
    // From the start to the first submit: the login and the item page, each
    // followed by the delay.
    const int Lead = Speed < 0 ? 4 : 5 * DelayS + 1;
    double FirstLateMs = 0, SecondLateMs = 0;
    for (auto _ : State) {
        TWindow W(Speed);
        Site().Set("idle_close", "5");
        Site().Set("connect_delay_ms", "20");
        Site().Set("item_elements", "3000");
        QDateTime First = QDateTime::currentDateTime().addSecs(10 + Lead);
        First.setTime(QTime(First.time().hour(), First.time().minute(), First.time().second()));
        W.Add(First, "/item/T0");
        W.Add(First.addSecs(GapS), "/item/T1");
        W.Monitor();
        for (const TSiteRequest& R : Site().Requests()) {
            if (R.Method != "POST" || !R.Path.startsWith("/bid/check_passwd"))
                continue;
            const bool Second = R.Body.contains("ItemID=T1");
            const double Submit = First.addSecs(Second ? GapS : 0).toMSecsSinceEpoch() / 1000.0 - 10;
            (Second ? SecondLateMs : FirstLateMs) = (R.BodyTime - Submit) * 1000;
        }
    }
    const char* Name = Speed < 0 ? "none"
        : Speed == 0             ? "\xe9\x80\x9f (3 s)"
        : Speed == 1             ? "\xe4\xb8\xad (8 s)"
                                 : "\xe9\x81\x85 (15 s)";
    std::printf("speed %s, rows due %d s apart: bid form whole at the site after its submit time: "
                "first row %+.1f ms, second row %+.1f ms\n",
        Name, GapS, FirstLateMs, SecondLateMs);
    State.counters["first_late_ms"] = FirstLateMs;
    State.counters["second_late_ms"] = SecondLateMs;
}
BENCHMARK(BM_RowsDueCloseTogether)
    ->ArgNames({ "speed", "gap_s" })
    ->Args({ -1, 1 })
    ->Args({ -1, 2 })
    ->Args({ 0, 9 })
    ->Args({ 0, 10 })
    ->Args({ 1, 24 })
    ->Args({ 1, 25 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What finding the bid form costs at the submit moment on an item page of
// that many elements: the whole element collection searched for "subbtn1"
// (as before), the direct look-up of the button, its form and the form's
// action (what the bid sequence does once the page has loaded), and the
// check that the form found then still belongs to the page on display (what
// it does at the submit moment).
void BM_BidFormLookup(benchmark::State& State)
{
    const int Elements = static_cast<int>(State.range(0));
    const int Way = static_cast<int>(State.range(1));
    TWindow W(-1);
    Site().Set("item_elements", std::to_string(Elements));
    QEventLoop Loaded;
    QObject::connect(W.Main->WebBrowser1, &QWebView::loadFinished, &Loaded, &QEventLoop::quit);
    W.Main->WebBrowser1->Navigate(Site().AuctionUrl("/item/L1"));
    Loaded.exec();
    const std::unique_ptr<THTMLDocument> Doc = W.Main->WebBrowser1->Document();
    const THTMLElement Form = Doc->ElementByName("subbtn1").form();
    State.counters["elements"] = Doc->all().length();
    for (auto _ : State) {
        switch (Way) {
        case 0:
            benchmark::DoNotOptimize(Doc->all().item("subbtn1", 0));
            break;
        case 1: {
            const THTMLElement Button = Doc->ElementByName("subbtn1");
            benchmark::DoNotOptimize(Button.form().action());
            break;
        }
        default:
            benchmark::DoNotOptimize(W.Main->WebBrowser1->Document()->Holds(Form));
            break;
        }
    }
    State.SetLabel(Way == 0 ? "element collection"
            : Way == 1      ? "direct look-up, form, action"
                            : "held form check");
}
BENCHMARK(BM_BidFormLookup)
    ->ArgNames({ "elements", "way" })
    ->ArgsProduct({ { 3000, 15000 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMicrosecond);

// How late the bid form of the last row of a list of MaxListRows rows
// reaches the site whole. Every other row is a year away; the last one is
// due from the start, and its submit time comes 4 s after the monitor
// starts (the login and its item page are over by then), so the loop has to
// reach it within the first few seconds of monitoring. (A row falls due a
// minute before its bid time, 50 s before its submit time.) No speed delay.
void BM_LastRowBid(benchmark::State& State)
{
    const int Rows = static_cast<int>(State.range(0));
    const int Lead = 4; // seconds from the start to the submit time
    const std::string Done = QToSjis(QStringLiteral("済"));
    std::vector<double> LateMs;
    for (auto _ : State) {
        TWindow W(-1);
        const QDateTime Later = QDateTime::currentDateTime().addYears(1);
        for (int K = 0; K + 1 < Rows; ++K)
            W.Add(Later, "/item/V" + std::to_string(K));
        QDateTime Bid = QDateTime::currentDateTime().addSecs(10 + Lead);
        Bid.setTime(QTime(Bid.time().hour(), Bid.time().minute(), Bid.time().second()));
        W.Add(Bid, "/item/Last");
        const double Submit = Bid.toMSecsSinceEpoch() / 1000.0 - 10;
        // Stopped once the last row is done, or after a minute and a half.
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&W, Rows, &Done] {
            if (W.Main->RowValue(Rows - 1, ColStatus) == Done)
                W.Main->b2Click();
        });
        Watch.start(10);
        QTimer::singleShot(90000, W.Main.get(), [&W] { W.Main->b2Click(); });
        W.Monitor();
        for (const TSiteRequest& R : Site().Requests("/bid/check_passwd")) {
            if (R.Method != "POST")
                continue;
            LateMs.push_back((R.BodyTime - Submit) * 1000);
            std::printf("%d rows: the last row's bid form whole %+9.3f ms after its submit time\n", Rows,
                LateMs.back());
        }
    }
    if (LateMs.empty()) {
        State.SkipWithError("no bid form reached the site");
        return;
    }
    const TFigures Late = Figures(LateMs);
    Print("last row's bid form whole at the site - its submit time", Late, "median < 5, p90 < 10");
    State.counters["late_median_ms"] = Late.Median;
    State.counters["late_max_ms"] = Late.Max;
}
BENCHMARK(BM_LastRowBid)
    ->ArgName("rows")
    ->Arg(static_cast<int>(MaxListRows))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double CpuSeconds()
{
    rusage U {};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_utime.tv_sec + U.ru_stime.tv_sec + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// The local time, read as the tool's own clock reads it.
TDateTime LocalNow()
{
    const auto T = std::chrono::system_clock::now();
    const std::time_t Secs = std::chrono::system_clock::to_time_t(T);
    std::tm Local {};
    localtime_r(&Secs, &Local);
    const auto Ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(T.time_since_epoch()).count() % 1000;
    return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min,
        std::min(Local.tm_sec, 59), static_cast<int>(Ms));
}

// The process's processor use (percent of one core) over a few seconds of
// monitoring while none of its rows is due yet; then how long one pass over
// the rows takes: the loop reads the clock once for each row it looks at, so
// a clock that counts its readings, put in for two more seconds, gives the
// rows looked at per second.
void BM_IdleMonitorCpu(benchmark::State& State)
{
    const int Rows = static_cast<int>(State.range(0));
    // The figure of the first row count, for the ratio of the later ones.
    static double FirstPercent = 0;
    static int FirstRows = 0;
    double Percent = 0;
    double PassMs = 0;
    for (auto _ : State) {
        TWindow W(-1);
        const QDateTime Later = QDateTime::currentDateTime().addSecs(3600);
        for (int K = 0; K < Rows; ++K)
            W.Add(Later, "/item/U" + std::to_string(K));
        double Cpu0 = 0;
        qint64 Wall0 = 0;
        long Reads = 0;
        // Measured from 2 s after the start (the login is over by then) for 4 s.
        QTimer::singleShot(2000, [&] {
            Cpu0 = CpuSeconds();
            Wall0 = QDateTime::currentMSecsSinceEpoch();
        });
        QTimer::singleShot(6000, [&] {
            const qint64 Wall1 = QDateTime::currentMSecsSinceEpoch();
            Percent = 100 * (CpuSeconds() - Cpu0) / ((Wall1 - Wall0) / 1000.0);
            Wall0 = Wall1;
            SetClock([&Reads] {
                ++Reads;
                return LocalNow();
            });
        });
        QTimer::singleShot(8000, [&] {
            const double Wall = (QDateTime::currentMSecsSinceEpoch() - Wall0) / 1000.0;
            PassMs = Reads > 0 ? 1000 * Wall * Rows / static_cast<double>(Reads) : 0;
            W.Main->b2Click();
        });
        W.Monitor();
        SetClock(nullptr);
        std::printf("%d rows not due: %.2f %% of one core while monitoring; one pass over them %.1f ms\n",
            Rows, Percent, PassMs);
    }
    if (FirstRows == 0) {
        FirstRows = Rows;
        FirstPercent = Percent;
    } else if (FirstPercent > 0) {
        std::printf("  %d rows use %.2f times the processor of %d rows (goal: at most 2 at %zu rows)\n", Rows,
            Percent / FirstPercent, FirstRows, MaxListRows);
    }
    State.counters["cpu_percent"] = Percent;
    State.counters["pass_ms"] = PassMs;
}
BENCHMARK(BM_IdleMonitorCpu)
    ->ArgName("rows")
    ->Arg(20)
    ->Arg(static_cast<int>(MaxListRows))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TQtApplication App(argc, argv);
    MessageBoxHooks::SetOnShow([](QMessageBox* Box) { QTimer::singleShot(0, Box, &QMessageBox::accept); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GSite.reset();
    return 0;
}
