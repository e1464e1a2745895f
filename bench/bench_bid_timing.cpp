// How close to its submit time (bid time - 10 s) a bid form reaches the site,
// and how much processor the monitor uses while no row is due. Figures, not
// tests: a real main window on the system clock, the real web engine and the
// local auction site on loopback, which records when each request arrives.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "platform/datetime.h"
#include "platform/forms.h"
#include "platform/inifiles.h"
#include "platform/webbrowser.h"
#include "support/site.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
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

    explicit TWindow(int Speed)
    {
        QDir::setCurrent(Dir.path());
        TRegIniFile("Software\\quorvel\\tarnwick").WriteString("setting", "agree", "1");
        Main = std::make_unique<TfrmMain>(Site().Config(), Site().CaCertificates());
        frmMain = Main.get();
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
        frmMain = nullptr;
        Main.reset();
        QDir::setCurrent(OldDir);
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

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    return N == 0 ? 0 : N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// Several reservations in one monitor run, their submit times spaced so that
// each sequence (the item page and its speed delay included) is ready before
// its own submit time. Reports arrival of the bid form minus submit time.
void BM_SubmitArrival(benchmark::State& State)
{
    const int Speed = static_cast<int>(State.range(0));
    const int Rows = Speed < 0 ? 7 : 4;
    const int Gap = Speed < 0 ? 2 : 11; // seconds between submit times
    const int Lead = Speed < 0 ? 4 : 16; // seconds from the start to the first submit (login, item page)
    std::vector<double> Delays;
    for (auto _ : State) {
        TWindow W(Speed);
        QDateTime First = QDateTime::currentDateTime().addSecs(10 + Lead);
        First.setTime(QTime(First.time().hour(), First.time().minute(), First.time().second()));
        std::vector<double> SubmitEpoch;
        for (int K = 0; K < Rows; ++K) {
            const QDateTime Bid = First.addSecs(static_cast<qint64>(K) * Gap);
            W.Add(Bid, "/item/T" + std::to_string(K));
            SubmitEpoch.push_back(Bid.toMSecsSinceEpoch() / 1000.0 - 10);
        }
        W.Main->b1Click();

        for (const TSiteRequest& R : Site().Requests("/bid/check_passwd")) {
            const int At = R.Body.indexOf("ItemID=T");
            if (R.Method != "POST" || At < 0)
                continue;
            const int K = R.Body.mid(At + 8).split('&').first().toInt();
            const double Ms = (R.Time - SubmitEpoch[static_cast<std::size_t>(K)]) * 1000;
            Delays.push_back(Ms);
            std::printf(
                "speed %2d  row %d  bid form arrived %+8.2f ms after its submit time\n", Speed, K, Ms);
        }
    }
    if (Delays.empty()) {
        State.SkipWithError("no bid form reached the site");
        return;
    }
    State.counters["median_ms"] = Median(Delays);
    State.counters["min_ms"] = *std::min_element(Delays.begin(), Delays.end());
    State.counters["max_ms"] = *std::max_element(Delays.begin(), Delays.end());
    State.counters["bids"] = static_cast<double>(Delays.size());
}
BENCHMARK(BM_SubmitArrival)
    ->ArgName("speed")
    ->Arg(-1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double CpuSeconds()
{
    rusage U {};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_utime.tv_sec + U.ru_stime.tv_sec + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// The process's processor use (percent of one core) over a few seconds of
// monitoring while none of its rows is due yet.
void BM_IdleMonitorCpu(benchmark::State& State)
{
    const int Rows = static_cast<int>(State.range(0));
    double Percent = 0;
    for (auto _ : State) {
        TWindow W(-1);
        const QDateTime Later = QDateTime::currentDateTime().addSecs(3600);
        for (int K = 0; K < Rows; ++K)
            W.Add(Later, "/item/U" + std::to_string(K));
        double Cpu0 = 0;
        qint64 Wall0 = 0;
        // Measured from 2 s after the start (the login is over by then) for 4 s.
        QTimer::singleShot(2000, [&] {
            Cpu0 = CpuSeconds();
            Wall0 = QDateTime::currentMSecsSinceEpoch();
        });
        QTimer::singleShot(6000, [&] {
            const double Wall = (QDateTime::currentMSecsSinceEpoch() - Wall0) / 1000.0;
            Percent = 100 * (CpuSeconds() - Cpu0) / Wall;
            W.Main->b2Click();
        });
        W.Main->b1Click();
        std::printf("%d rows not due: %.2f %% of one core while monitoring\n", Rows, Percent);
    }
    State.counters["cpu_percent"] = Percent;
}
BENCHMARK(BM_IdleMonitorCpu)
    ->ArgName("rows")
    ->Arg(20)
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
