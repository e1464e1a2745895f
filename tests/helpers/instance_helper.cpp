// A second process for the single-copy tests.
//   instance_helper start NAME: exit 0 when this became the only copy, 1 when
//                               another copy runs (it has been asked to come
//                               to the front).
//   instance_helper hold NAME:  takes the lock, prints "ready" and runs until
//                               killed.
#include "platform/instance.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    if (argc != 3)
        return 2;
    const std::string Mode = argv[1];
    TSingleInstance Instance(argv[2]);
    const bool First = Instance.Start();
    if (Mode == "start")
        return First ? 0 : 1;
    if (!First)
        return 1;
    QWidget Window;
    Window.show();
    Instance.SetWindow(&Window);
    std::printf("ready\n");
    std::fflush(stdout);
    return App.exec();
}
