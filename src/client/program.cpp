// The program's entry: one running copy, the application, the two windows
// that live for the whole run, and the message loop.
#include "client/programblock.h"
#include "platform/forms.h"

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
    return RunProgramBlock(TSiteConfig::FromBuild(), "EX_Tarnwick");
}
} // namespace

int main(int argc, char** argv)
{
    return ProgramBlock(argc, argv);
}
