// The tool's own start for bench_startup, through the program's own block
// (RunProgramBlock): the single-copy guard, the application title, the main
// window and the reservation editor, the main window shown and the message
// loop run. Its
// site addresses point at 127.0.0.1:PORT (the first argument), where the
// start page's first request goes. It prints "shown NS" on its standard
// output once the main window is exposed (see startup_report.h) and then
// runs until it is ended.
#include "client/main.h"
#include "client/programblock.h"
#include "client/siteconfig.h"
#include "platform/forms.h"
#include "startup_report.h"

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    TQtApplication App(argc, argv);
    const std::string Host = "127.0.0.1:" + std::string(argc > 1 ? argv[1] : "1");
    const TSiteConfig Build = TSiteConfig::FromBuild();
    const TSiteConfig Site = TSiteConfig::Make(Host, Host, Host, "1001", "2001", "1002", "2002",
        "http://127.0.0.1:", Build.PasswordKey, Build.PasswordIV);
    std::unique_ptr<TExposeReport> Report;
    return RunProgramBlock(Site, "EX_Tarnwick_startup_bench",
        [&Report](TfrmMain* Main) { Report = std::make_unique<TExposeReport>(Main->windowHandle()); });
}
