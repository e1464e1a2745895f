// Start-up of the main window.
//
// First, a first start in a fresh process, as the user sees it: from the
// moment the process is started to its main window first shown (exposed),
// and to the first request it makes (the start page). The tool
// (startup_tool_window, which starts as the program block does) runs side by
// side with the floor, a bare Qt WebKit window that shows itself and loads
// one address (startup_bare_window), alternated, several starts each; the
// medians, their ratio and the goals are printed (figures, never asserted).
// Both load from a loopback listener here, which notes when each first
// request arrives; consent is given, as on every start after the first, and
// the list is empty. Each round also starts the tool with a list file of
// MaxListRows reservations, the most the list holds.
//
// Then, in this process, the benchmark repeats the start with an empty list
// and with list files of 500 and of MaxListRows reservations (web engine,
// fonts and styles already loaded), and reports the resident memory. The
// site addresses point at 127.0.0.1:1 there, so no network is used.
#include "client/main.h"
#include "client/siteconfig.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/inifiles.h"
#include "support/procstatus.h"
#include "textutil/listfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long long MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A loopback listener that notes when the first request bytes of a round
// arrive and answers every request with a small page.
class TFirstRequest {
public:
    TFirstRequest()
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in A {};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Size = sizeof A;
        if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&A), Size) != 0
            || listen(FSocket, 16) != 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &Size) != 0)
            throw std::runtime_error("listener: cannot listen on loopback");
        FPort = ntohs(A.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TFirstRequest()
    {
        FStop = true;
        FThread.join();
        close(FSocket);
    }
    TFirstRequest(const TFirstRequest&) = delete;
    TFirstRequest& operator=(const TFirstRequest&) = delete;

    int Port() const { return FPort; }
    void Reset() { FFirst = -1; }
    // The monotonic time of the round's first request; -1 when none came
    // within TimeoutMs.
    long long Wait(int TimeoutMs) const
    {
        const long long Until = MonotonicNs() + TimeoutMs * 1000000LL;
        while (FFirst < 0 && MonotonicNs() < Until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FFirst;
    }

private:
    void Serve()
    {
        while (!FStop) {
            pollfd P { FSocket, POLLIN, 0 };
            if (poll(&P, 1, 50) <= 0)
                continue;
            const int Peer = accept(FSocket, nullptr, nullptr);
            if (Peer < 0)
                continue;
            pollfd Q { Peer, POLLIN, 0 };
            char Buffer[4096];
            if (poll(&Q, 1, 5000) > 0 && recv(Peer, Buffer, sizeof Buffer, 0) > 0) {
                long long Unset = -1;
                FFirst.compare_exchange_strong(Unset, MonotonicNs());
                const char Answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                                      "Connection: close\r\n\r\n<p>page</p>\r\n";
                send(Peer, Answer, sizeof Answer - 1, MSG_NOSIGNAL);
            }
            close(Peer);
        }
    }

    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop { false };
    std::atomic<long long> FFirst { -1 };
    std::thread FThread;
};

// One start: milliseconds from starting the process to its window shown and
// to its first request; -1 for what did not come.
struct TStart {
    double ShownMs = -1;
    double RequestMs = -1;
};

TStart StartProcess(const QString& Program, const QStringList& Arguments, TFirstRequest& Listener)
{
    TStart S;
    Listener.Reset();
    QProcess P;
    P.setStandardErrorFile(QProcess::nullDevice());
    const long long T0 = MonotonicNs();
    P.start(Program, Arguments);
    QByteArray Out;
    QElapsedTimer Limit;
    Limit.start();
    while (!Out.contains('\n') && Limit.elapsed() < 20000 && P.state() != QProcess::NotRunning) {
        P.waitForReadyRead(100);
        Out += P.readAllStandardOutput();
    }
    if (Out.startsWith("shown "))
        S.ShownMs = (Out.mid(6, Out.indexOf('\n') - 6).toLongLong() - T0) / 1e6;
    const long long Request = Listener.Wait(10000);
    if (Request >= 0)
        S.RequestMs = (Request - T0) / 1e6;
    P.kill();
    P.waitForFinished(5000);
    return S;
}

double Median(std::vector<double> V)
{
    V.erase(std::remove(V.begin(), V.end(), -1.0), V.end());
    if (V.empty())
        return -1;
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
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

// The first starts in fresh processes, the tool and the bare window
// alternated.
void CompareFreshStarts(int Rounds)
{
    TFirstRequest Listener;
    const QString Port = QString::number(Listener.Port());
    const QString Address = QStringLiteral("http://127.0.0.1:%1/").arg(Port);
    std::vector<double> ToolShown, ToolRequest, BareShown, BareRequest, FullShown;
    // The tool with a list file of MaxListRows rows.
    const auto StartFull = [&Listener, &Port] {
        WriteList(static_cast<int>(MaxListRows));
        const TStart Full = StartProcess(STARTUP_TOOL_WINDOW, { Port }, Listener);
        QFile::remove(QStringLiteral("item.lst"));
        return Full;
    };
    // One start of each first, not counted: the system's caches hold the
    // libraries afterwards, as on any start but the first after boot.
    StartProcess(STARTUP_TOOL_WINDOW, { Port }, Listener);
    StartProcess(STARTUP_BARE_WINDOW, { Address }, Listener);
    StartFull();
    for (int R = 0; R < Rounds; ++R) {
        const TStart Tool = StartProcess(STARTUP_TOOL_WINDOW, { Port }, Listener);
        const TStart Bare = StartProcess(STARTUP_BARE_WINDOW, { Address }, Listener);
        const TStart Full = StartFull();
        ToolShown.push_back(Tool.ShownMs);
        ToolRequest.push_back(Tool.RequestMs);
        BareShown.push_back(Bare.ShownMs);
        BareRequest.push_back(Bare.RequestMs);
        FullShown.push_back(Full.ShownMs);
        std::printf(
            "round %d: tool shown %7.1f ms, first request %7.1f ms | bare window shown %7.1f ms, first "
            "request %7.1f ms | tool with %zu rows shown %7.1f ms\n",
            R + 1, Tool.ShownMs, Tool.RequestMs, Bare.ShownMs, Bare.RequestMs, MaxListRows, Full.ShownMs);
    }
    const double TS = Median(ToolShown), TR = Median(ToolRequest);
    const double BS = Median(BareShown), BR = Median(BareRequest);
    std::printf("first start in a fresh process, medians of %d (from starting the process):\n", Rounds);
    std::printf("  to the main window shown: tool %.1f ms, bare Qt WebKit window %.1f ms, ratio %.2f "
                "(goals: under 200 ms, within 1.5x the bare window)\n",
        TS, BS, BS > 0 ? TS / BS : 0);
    std::printf("  to the first request:     tool %.1f ms, bare Qt WebKit window %.1f ms, ratio %.2f\n", TR,
        BR, BR > 0 ? TR / BR : 0);
    std::printf("  to the main window shown with a list of %zu rows (the most it holds): tool %.1f ms "
                "(goal: under 3000 ms)\n",
        MaxListRows, Median(FullShown));
}

TSiteConfig Site()
{
    return TSiteConfig::Make("127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "1", "2", "3", "4", "http://page",
        "k7Rq2Wm9Tz4X", "12345678");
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
    State.counters["VmRSS_kB"] = static_cast<double>(ProcStatusKb("VmRSS"));
}
BENCHMARK(BM_StartToShownWindow)
    ->Arg(0)
    ->Arg(500)
    ->Arg(static_cast<int>(MaxListRows))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A scratch home and working directory, for this process and the starts
    // it makes: the consent value and the files of these starts touch
    // nothing of the user's.
    QTemporaryDir Dir;
    qputenv("HOME", Dir.path().toLocal8Bit());
    for (const char* Name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qunsetenv(Name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TQtApplication App(argc, argv);
    QDir::setCurrent(Dir.path());
    // Consent given, as on every start after the first.
    TRegIniFile("Software\\quorvel\\tarnwick").WriteString("setting", "agree", "1");

    CompareFreshStarts(12);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
