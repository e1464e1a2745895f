// The program's entry: one running copy, the application, the two windows
// that live for the whole run, and the message loop.
#include "client/main.h"
#include "client/siteconfig.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/instance.h"
#include "platform/sjis.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool Set(const char* Name)
{
    const char* V = std::getenv(Name);
    return V && *V;
}

// Without a display Qt would abort with its own message; a platform chosen
// by hand (QT_QPA_PLATFORM, e.g. offscreen) is left to Qt.
bool HasDesktopSession()
{
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

int ProgramBlock(int argc, char** argv)
{
    if (!HasDesktopSession()) {
        std::fputs("tarnwick: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "start it from a desktop session.\n",
            stderr);
        return 1;
    }
    TQtApplication App(argc, argv);

    // A second copy asks the running one to come to the front and ends
    // without showing anything.
    TSingleInstance Instance("EX_Tarnwick");
    if (!Instance.Start())
        return 0;

    Application().SetTitle(QToSjis(ProgramTitle()));
    const TSiteConfig Site = TSiteConfig::FromBuild();
    frmMain = new TfrmMain(Site);
    Instance.SetWindow(frmMain);
    frmSub1 = new TfrmSub1(Site, frmMain);

    int Result = 0;
    if (!Application().Terminated()) {
        frmMain->show();
        Result = App.exec();
    }
    delete frmMain; // takes the editor with it
    frmSub1 = nullptr;
    return Result;
}
} // namespace

int main(int argc, char** argv)
{
    return ProgramBlock(argc, argv);
}
