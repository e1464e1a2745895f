// Sorting the reservation list by a header click: 10 000 rows (the most a
// list file loads) with Japanese titles, sorted by title and by amount (each
// click on a new column sorts ascending; the same column again reverses).
// And what a save of that list costs the window's thread: the list's bytes
// built and handed to the writer, whose thread does the disk's work.
#include "client/main.h"
#include "client/siteconfig.h"
#include "platform/filewriter.h"
#include "platform/forms.h"
#include "platform/sjis.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<TfrmMain> Window;

void Fill(TfrmMain& W, int Rows)
{
    const QString Words[] = { QStringLiteral("万年筆"), QStringLiteral("腕時計"), QStringLiteral("古書"),
        QStringLiteral("カメラ"), QStringLiteral("レコード"), QStringLiteral("ギター") };
    for (int R = 0; R < Rows; ++R) {
        const int Row = W.AddRow();
        // A scrambled order, so every sort moves rows.
        const int K = (R * 7919) % Rows;
        W.SetRowValue(Row, 0, QToSjis(QStringLiteral("%1 %2 No.%3").arg(Words[K % 6]).arg(K % 97).arg(K)));
        W.SetRowValue(Row, 3, std::to_string(100 + K));
    }
}

void BM_HeaderClickSort(benchmark::State& State)
{
    const int Column = static_cast<int>(State.range(0));
    for (auto _ : State)
        Window->LvItemitiranColumnClick(Column);
    State.SetLabel(Column == 0 ? "title, 10000 rows" : "amount, 10000 rows");
}
BENCHMARK(BM_HeaderClickSort)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_SaveOnTheWindowsThread(benchmark::State& State)
{
    for (auto _ : State)
        Window->SaveListQuietly();
    State.SetLabel("10000 rows");
    // The last save ends before the next benchmark.
    while (!Window->ListWriter().Idle())
        QThread::msleep(5);
}
BENCHMARK(BM_SaveOnTheWindowsThread)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir Dir;
    qputenv("HOME", Dir.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TQtApplication App(argc, argv);
    QDir::setCurrent(Dir.path());
    QSettings(QStringLiteral("quorvel"), QStringLiteral("tarnwick"))
        .setValue(QStringLiteral("setting/agree"), "1");
    Window = std::make_unique<TfrmMain>(TSiteConfig::Make("127.0.0.1:1", "127.0.0.1:1", "127.0.0.1:1", "1",
        "2", "3", "4", "http://page", "k7Rq2Wm9Tz4X", "12345678"));
    frmMain = Window.get();
    Fill(*Window, 10000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    frmMain = nullptr;
    Window.reset();
    return 0;
}
