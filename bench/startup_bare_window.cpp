// The floor for bench_startup: a bare Qt WebKit window that shows itself and
// loads one address (the first argument), nothing else. It prints
// "shown NS" on its standard output once its window is exposed, NS being the
// monotonic clock in nanoseconds, and then runs until it is ended.
#include "startup_report.h"

#include <QApplication>
#include <QUrl>
#include <QWebView>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QWebView View;
    View.show();
    TExposeReport Report(View.windowHandle());
    View.load(QUrl(QString::fromLocal8Bit(argc > 1 ? argv[1] : "about:blank")));
    return App.exec();
}
