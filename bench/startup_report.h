// For the start-up helpers of bench_startup: reports on standard output,
// as "shown NS", the moment a window is first exposed, NS being the
// monotonic clock (shared by every process) in nanoseconds.
#pragma once

#include <QEvent>
#include <QWindow>
#include <chrono>
#include <cstdio>

// Prints the moment the window it watches is first exposed.
class TExposeReport : public QObject {
public:
    explicit TExposeReport(QWindow* Window)
    {
        if (Window->isExposed())
            Report();
        else
            Window->installEventFilter(this);
    }
    bool eventFilter(QObject* Object, QEvent* Event) override
    {
        if (Event->type() == QEvent::Expose && static_cast<QWindow*>(Object)->isExposed())
            Report();
        return false;
    }

private:
    void Report()
    {
        if (FDone)
            return;
        FDone = true;
        const auto Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        std::printf("shown %lld\n", static_cast<long long>(Ns));
        std::fflush(stdout);
    }
    bool FDone = false;
};
