/*
 * The fixture's bodies. One TLocalSite lives for the whole suite. Each test gets a temporary
 * working directory, a reset site and reset message-box hooks, and both windows published through
 * the globals frmMain and frmSub1. TearDown undoes these steps in reverse. The helpers pump the Qt
 * event loop and read state back from the windows.
 */
#include "support/window.h"

#include "client/main.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/forms.h"
#include "platform/sjis.h"
#include "platform/webbrowser.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

TLocalSite* TWindowTest::FSite = nullptr;

void TWindowTest::SetUpTestSuite()
{
    // One site serves every test in the suite; SetUp's Reset clears what a previous test left.
    FSite = new TLocalSite();
}

void TWindowTest::TearDownTestSuite()
{
    delete FSite;
    FSite = nullptr;
}

void TWindowTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    FOldDir = QDir::currentPath();
    // Files the windows write land in this test's own directory; TearDown restores the old one.
    QDir::setCurrent(FDir.path());
    Site().Reset();
    MessageBoxHooks::Reset();
    // A box that comes up anyway is recorded and closed, so no test hangs on it.
    MessageBoxHooks::SetOnShow([](QMessageBox* Box) { QTimer::singleShot(0, Box, [Box] { Box->done(0); }); });

    // The consent question, if asked, is answered Yes.
    MessageBoxHooks::SetNextAnswer(mrYes);
    // The window is built while the first hooks are in place, so a consent question asked during
    // construction gets Yes and any other box closes.
    FMain = std::make_unique<TfrmMain>(WindowConfig(), Site().CaCertificates());
    frmMain = FMain.get();
    // The start page is left to the tests that want it.
    FMain->Timer1->stop();
    FSub = new TfrmSub1(WindowConfig(), FMain.get());
    frmSub1 = FSub;
    FMain->cboBrowserSpeed->setCurrentIndex(-1);
    // This Reset drops what construction recorded, so Messages() reports only what the test itself
    // causes. The closing hook is then installed again.
    MessageBoxHooks::Reset();
    MessageBoxHooks::SetOnShow([](QMessageBox* Box) { QTimer::singleShot(0, Box, [Box] { Box->done(0); }); });
}

void TWindowTest::TearDown()
{
    FMain.reset(); // takes the editor with it
    frmSub1 = nullptr;
    frmMain = nullptr;
    MessageBoxHooks::Reset();
    QDir::setCurrent(FOldDir);
}

bool TWindowTest::PumpUntil(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer Timer;
    Timer.start();
    while (!Done()) {
        if (Timer.elapsed() > Ms)
            return false;
        // Each round processes events for at most 10 ms. The time limit is checked only between
        // rounds, so a run can exceed Ms by about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void TWindowTest::Pump(int Ms)
{
    // Done never holds, so this always runs the full Ms.
    PumpUntil([] { return false; }, Ms);
}

bool TWindowTest::Load(const std::string& URL)
{
    // The spy exists before Navigate, so a loadFinished emitted during the call is still caught.
    // Any loadFinished counts, whatever its ok argument.
    QSignalSpy Finished(Main().WebBrowser1, &QWebView::loadFinished);
    Main().WebBrowser1->Navigate(URL);
    return PumpUntil([&] { return !Finished.isEmpty(); });
}

std::string TWindowTest::AddressBox() const
{
    return QToSjis(FMain->eURL->text());
}

std::vector<std::string> TWindowTest::Messages() const
{
    std::vector<std::string> Texts;
    for (const TMessageRecord& R : MessageBoxHooks::Log())
        Texts.push_back(SjisToQ(R.Text).toStdString());
    return Texts;
}

std::string TWindowTest::InputValue(const std::string& Name, int Index) const
{
    const std::unique_ptr<THTMLDocument> Document = FMain->WebBrowser1->Document();
    // Marker strings tell a missing document or input apart from an empty value.
    if (!Document)
        return "<no document>";
    const THTMLElement E = Document->all().tags("INPUT").item(Name, Index);
    return E.IsNil() ? "<no input>" : E.value();
}
