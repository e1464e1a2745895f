#include "client/programblock.h"

#include "client/main.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/instance.h"
#include "platform/sjis.h"

#include <QApplication>

int RunProgramBlock(
    const TSiteConfig& Site, const char* InstanceName, const std::function<void(TfrmMain*)>& Shown)
{
    TSingleInstance Instance(InstanceName);
    if (!Instance.Start())
        return 0;

    Application().SetTitle(QToSjis(ProgramTitle()));
    frmMain = new TfrmMain(Site);
    Instance.SetWindow(frmMain);
    frmSub1 = new TfrmSub1(Site, frmMain);

    // The program ends when its main window has closed, and only then: not
    // when some other window happens to be the last one shown. The end is
    // asked of every event loop running, so a close that went through inside
    // a nested loop (the editor's save still waiting) ends the program as
    // soon as those loops return, whatever loops start meanwhile. A copy
    // started while this one ends waits for it to end.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(frmMain, &TfrmMain::Closed, [&Instance] {
        Instance.Ending();
        QCoreApplication::exit(0);
    });

    int Result = 0;
    if (!Application().Terminated()) {
        frmMain->show();
        if (Shown)
            Shown(frmMain);
        Result = QApplication::exec();
    }
    delete frmMain; // takes the editor with it
    frmSub1 = nullptr;
    return Result;
}
