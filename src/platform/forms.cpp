#include "platform/forms.h"

#include "platform/sjis.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

// ---------------------------------------------------------------------------
// The application

TQtApplication::TQtApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TQtApplication::notify(QObject* Receiver, QEvent* Event)
{
    // An exception that leaves an event handler (or a slot called from one,
    // or the message hook) ends that handler only: it is reported and the
    // loop goes on with the next event.
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
        Application().ShowException(E);
        return false;
    }
}

// The application-wide message hook: an event filter on the application
// object, which sees every event of every object before it is delivered.
class TMessageFilter : public QObject {
public:
    explicit TMessageFilter(TMessageEvent Handler)
        : FHandler(std::move(Handler))
    {
    }
    void SetHandler(TMessageEvent Handler) { FHandler = std::move(Handler); }

protected:
    // An exception from the hook is reported here, as notify reports one
    // from a handler, rather than unwound through Qt's event delivery, which
    // is not written for it; the event it was raised for is dropped.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        try {
            return FHandler && FHandler(Watched, Event);
        } catch (const std::exception& E) {
            Application().ShowException(E);
            return true;
        }
    }

private:
    TMessageEvent FHandler;
};

void TApplication::SetTitle(const std::string& Title)
{
    // The title is kept here only. Handing it to Qt as the application's
    // display name would make the window system append it to the caption of
    // every other window ("警告 — <title>"), while each caption must be
    // exactly the text the tool gives it.
    FTitle = Title;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

namespace {
bool QuitPending = false;

// Ends every running event loop and stays posted while the request holds,
// so that a loop started afterwards (the main loop, when the request came
// before it started, or a modal one) ends at once too. A request withdrawn
// (ClearTerminate) lapses.
void QuitWhileTerminated()
{
    if (!Application().Terminated()) {
        QuitPending = false;
        return;
    }
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
    QMetaObject::invokeMethod(qApp, &QuitWhileTerminated, Qt::QueuedConnection);
}
} // namespace

void TApplication::Terminate()
{
    FTerminated = true;
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
    // QCoreApplication::exec starts with a fresh quit state, so a request
    // made before it would be lost without the posted call.
    if (!QuitPending) {
        QuitPending = true;
        QMetaObject::invokeMethod(qApp, &QuitWhileTerminated, Qt::QueuedConnection);
    }
}

void TApplication::ClearTerminate()
{
    FTerminated = false;
}

void TApplication::SetOnMessage(TMessageEvent Handler)
{
    if (!Handler) {
        if (FFilter) {
            qApp->removeEventFilter(FFilter);
            delete FFilter;
            FFilter = nullptr;
        }
        return;
    }
    if (FFilter) {
        FFilter->SetHandler(std::move(Handler));
    } else {
        FFilter = new TMessageFilter(std::move(Handler));
        FFilter->setParent(qApp);
        qApp->installEventFilter(FFilter);
    }
}

TApplication& Application()
{
    static TApplication A;
    return A;
}

// ---------------------------------------------------------------------------
// Message boxes

namespace {

std::deque<int>& NextAnswers()
{
    static std::deque<int> Q;
    return Q;
}

std::function<void(QMessageBox*)>& OnShow()
{
    static std::function<void(QMessageBox*)> H;
    return H;
}

bool Recording = false;

// A message box that tells a close by its close box (or Alt+F4) from a
// button: QMessageBox ignores the close when it has no escape button, and
// otherwise reports the escape button, while the tool's boxes answer
// mrCancel to a close whatever their buttons are.
class TMsgBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool ClosedByCloseBox = false;

protected:
    void closeEvent(QCloseEvent* Event) override
    {
        ClosedByCloseBox = true;
        QDialog::closeEvent(Event);
    }
};

struct TButtonDef {
    TMsgDlgBtn Btn;
    const char16_t* Caption;
    QMessageBox::ButtonRole Role;
    TModalResult Result;
};

// The buttons in the order the platform lays them out, with its captions.
const TButtonDef ButtonDefs[] = {
    { mbYes, u"はい(&Y)", QMessageBox::YesRole, mrYes },
    { mbNo, u"いいえ(&N)", QMessageBox::NoRole, mrNo },
    { mbOK, u"OK", QMessageBox::AcceptRole, mrOk },
    { mbCancel, u"キャンセル", QMessageBox::RejectRole, mrCancel },
    { mbAbort, u"中止(&A)", QMessageBox::RejectRole, mrAbort },
    { mbRetry, u"再試行(&R)", QMessageBox::AcceptRole, mrRetry },
    { mbIgnore, u"無視(&I)", QMessageBox::AcceptRole, mrIgnore },
};

// Shows one box (or answers it from the test seam) and gives its result.
int RunBox(
    const std::string& Caption, const std::string& Text, QMessageBox::Icon Icon, TMsgDlgButtons Buttons)
{
    if (Recording)
        MessageBoxHooks::Log().push_back({ Caption, Text });
    if (!NextAnswers().empty()) {
        const int Answer = NextAnswers().front();
        NextAnswers().pop_front();
        return Answer;
    }

    TMsgBox Box(QApplication::activeWindow());
    Box.setWindowTitle(SjisToQ(Caption));
    Box.setText(SjisToQ(Text));
    Box.setTextFormat(Qt::PlainText);
    Box.setIcon(Icon);

    std::map<QAbstractButton*, int> Results;
    std::map<TMsgDlgBtn, QPushButton*> Made;
    for (const TButtonDef& D : ButtonDefs) {
        if (!(Buttons & D.Btn))
            continue;
        QPushButton* B = Box.addButton(QString::fromUtf16(D.Caption), D.Role);
        Results[B] = D.Result;
        Made[D.Btn] = B;
    }
    const auto Find = [&Made](TMsgDlgBtn Btn) {
        const auto It = Made.find(Btn);
        return It == Made.end() ? nullptr : It->second;
    };
    // Default: OK, else Yes. Escape: Cancel, else No, else OK.
    if (QPushButton* Default = Find(mbOK) ? Find(mbOK) : Find(mbYes))
        Box.setDefaultButton(Default);
    QPushButton* Escape = Find(mbCancel) ? Find(mbCancel) : (Find(mbNo) ? Find(mbNo) : Find(mbOK));
    if (Escape)
        Box.setEscapeButton(Escape);

    if (OnShow()) {
        // Runs inside the box's own loop, once the box is shown.
        QPointer<QMessageBox> Guard(&Box);
        QMetaObject::invokeMethod(
            &Box,
            [Guard] {
                if (Guard && OnShow())
                    OnShow()(Guard.data());
            },
            Qt::QueuedConnection);
    }
    Box.exec();
    if (Box.ClosedByCloseBox)
        return mrCancel;
    const auto It = Results.find(Box.clickedButton());
    return It == Results.end() ? mrCancel : It->second;
}

} // namespace

void TApplication::ShowException(const std::exception& E)
{
    RunBox(FTitle, E.what(), QMessageBox::Critical, mbOK);
}

void ShowMessage(const std::string& Msg)
{
    RunBox(Application().Title(), Msg, QMessageBox::NoIcon, mbOK);
}

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/)
{
    static const std::string Captions[] = { QToSjis(QStringLiteral("警告")),
        QToSjis(QStringLiteral("エラー")), QToSjis(QStringLiteral("情報")), QToSjis(QStringLiteral("確認")) };
    static const QMessageBox::Icon Icons[]
        = { QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information, QMessageBox::Question };
    const bool Custom = DlgType >= mtCustom;
    return RunBox(Custom ? Application().Title() : Captions[DlgType], Msg,
        Custom ? QMessageBox::NoIcon : Icons[DlgType], Buttons);
}

namespace MessageBoxHooks {
void SetNextAnswer(int Result)
{
    NextAnswers().push_back(Result);
}
void SetOnShow(std::function<void(QMessageBox*)> Handler)
{
    OnShow() = std::move(Handler);
}
void SetRecording(bool On)
{
    Recording = On;
}
std::vector<TMessageRecord>& Log()
{
    static std::vector<TMessageRecord> L;
    return L;
}
void Reset()
{
    NextAnswers().clear();
    OnShow() = nullptr;
    Log().clear();
}
} // namespace MessageBoxHooks

// ---------------------------------------------------------------------------
// Ticks and sleep

std::uint32_t GetTickCount()
{
    using namespace std::chrono;
    // Truncation to 32 bits gives the system counter's wrap at 2^32 ms.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(std::uint32_t Ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}
