// Start-up of the main window: the time from building the two windows to the
// main window first shown on screen, and the resident memory afterwards.
// The first start of the process (web engine, fonts and styles loaded once)
// is printed on its own; the benchmark then repeats the start with an empty
// list and with a list file of 500 reservations. The site addresses point at
// 127.0.0.1:1, so no network is used.
#include "client/main.h"
#include "client/siteconfig.h"
#include "editor/sub1.h"
#include "platform/forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

TSiteConfig Site()
{
    return TSiteConfig::Make("127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "1", "2", "3", "4", "http://page",
        "k7Rq2Wm9Tz4X", "12345678");
}

// Resident memory of this process in kB (VmRSS of /proc/self/status).
long ResidentKb()
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::stol(Line.substr(6));
    return -1;
}

void WriteList(int Rows)
{
    QFile F(QStringLiteral("item.lst"));
    F.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int R = 0; R < Rows; ++R)
        F.write(QStringLiteral(
            "\"item %1\",\"2030/01/02\",\"10:00:00\",\"%2\",\"\",\"http://127.0.0.1:1/item/%1\"\r\n")
                    .arg(R)
                    .arg(1000 + R)
                    .toLatin1());
}

// Builds the two windows as the program does and shows the main window;
// returns once it is exposed on the (offscreen) screen.
struct TStarted {
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmSub1> Sub;
};

TStarted StartOnce()
{
    TStarted S;
    S.Main = std::make_unique<TfrmMain>(Site());
    frmMain = S.Main.get();
    S.Sub = std::make_unique<TfrmSub1>(Site());
    frmSub1 = S.Sub.get();
    S.Main->show();
    while (!S.Main->windowHandle() || !S.Main->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return S;
}

void Stop(TStarted& S)
{
    frmSub1 = nullptr;
    S.Sub.reset();
    S.Main.reset();
    QCoreApplication::processEvents();
}

void BM_StartToShownWindow(benchmark::State& State)
{
    WriteList(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        TStarted S = StartOnce();
        State.SetIterationTime(static_cast<double>(Clock.nsecsElapsed()) / 1e9);
        Stop(S);
    }
    State.counters["VmRSS_kB"] = static_cast<double>(ResidentKb());
}
BENCHMARK(BM_StartToShownWindow)->Arg(0)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A scratch home and working directory: the consent value and the files
    // of these starts touch nothing of the user's.
    QTemporaryDir Dir;
    qputenv("HOME", Dir.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TQtApplication App(argc, argv);
    QDir::setCurrent(Dir.path());
    // Consent given, as on every start after the first.
    QSettings(QStringLiteral("quorvel"), QStringLiteral("tarnwick"))
        .setValue(QStringLiteral("setting/agree"), "1");

    const long Before = ResidentKb();
    QElapsedTimer Clock;
    Clock.start();
    TStarted First = StartOnce();
    const double FirstMs = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
    std::printf("first start to shown main window: %.1f ms\n", FirstMs);
    std::printf("resident memory: %ld kB before, %ld kB after the first start\n", Before, ResidentKb());
    Stop(First);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
