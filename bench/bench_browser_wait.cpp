// The main window's browser waits: how long a completed wait takes against a
// loopback server that answers at once, and how much processor time a wait
// uses while nothing arrives (each pass pumps the queue and sleeps 1 ms).
#include "client/main.h"
#include "client/siteconfig.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/poll.h"

#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

// A loopback server: answers every request with a small page, or never.
class TLoopback {
public:
    explicit TLoopback(bool Answer)
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, Answer] {
            while (QTcpSocket* S = FServer.nextPendingConnection()) {
                QObject::connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
                if (!Answer)
                    continue;
                QObject::connect(S, &QTcpSocket::readyRead, S, [S] {
                    if (!S->readAll().contains("\r\n\r\n"))
                        return;
                    S->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"
                             "<p>page</p>\r\n");
                });
            }
        });
    }
    std::string Url(int N) const
    {
        return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + "/p" + std::to_string(N);
    }

private:
    QTcpServer FServer;
};

// The two windows as the program builds them, in a scratch directory.
struct TWindows {
    TWindows()
    {
        QDir::setCurrent(Dir.path());
        const TSiteConfig Site = TSiteConfig::Make("127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "1", "2", "3",
            "4", "http://127.0.0.1:", "k7Rq2Wm9Tz4X", "12345678");
        MessageBoxHooks::SetNextAnswer(mrYes);
        Main = std::make_unique<TfrmMain>(Site);
        frmMain = Main.get();
        Main->Timer1->stop();
        frmSub1 = new TfrmSub1(Site, Main.get());
        Main->cboBrowserSpeed->setCurrentIndex(-1);
        MessageBoxHooks::Reset();
    }
    ~TWindows() { frmSub1 = nullptr; }
    QTemporaryDir Dir;
    std::unique_ptr<TfrmMain> Main;
};

void BM_WaitNavigateCompleted(benchmark::State& State)
{
    TWindows W;
    TLoopback Server(true);
    int N = 0;
    for (auto _ : State) {
        if (!RunToEnd(W.Main->WaitNavigate(Server.Url(++N))))
            State.SkipWithError("wait did not complete");
    }
}
BENCHMARK(BM_WaitNavigateCompleted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Processor time per second of a wait that nothing ends but its time-out.
void BM_WaitIdleProcessorShare(benchmark::State& State)
{
    TWindows W;
    TLoopback Server(false);
    W.Main->TimerTimeout->setInterval(500);
    double Cpu = 0;
    double Wall = 0;
    int N = 0;
    for (auto _ : State) {
        const std::clock_t C0 = std::clock();
        const auto T0 = std::chrono::steady_clock::now();
        if (RunToEnd(W.Main->WaitNavigate(Server.Url(++N))))
            State.SkipWithError("wait completed");
        Cpu += double(std::clock() - C0) / CLOCKS_PER_SEC;
        Wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    }
    State.counters["cpu_share"] = Wall > 0 ? Cpu / Wall : 0;
}
BENCHMARK(BM_WaitIdleProcessorShare)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TQtApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
