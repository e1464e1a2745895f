// What the windows need of the GUI framework, named as the tool's forms use
// it: the application object, message boxes, tick count and sleep.
//
// All texts are Shift_JIS byte strings; conversion to QString happens here.
#pragma once

#include <QApplication>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class QMessageBox;

// The application: catches an exception that leaves any event handler
// (QApplication::notify) and shows it through the default error report, so
// the program goes on. Tests use it too.
class TQtApplication : public QApplication {
    Q_OBJECT
public:
    TQtApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// The application-wide message hook: sees every event before it is
// dispatched; returning true means handled (not dispatched further).
using TMessageEvent = std::function<bool(QObject* Receiver, QEvent* Event)>;

// The application object of the tool's forms (Application.*).
class TApplication {
public:
    const std::string& Title() const { return FTitle; }
    // Kept here, not as Qt's display name: Qt would append that to every
    // other window's caption.
    void SetTitle(const std::string& Title);
    void ProcessMessages(); // QCoreApplication::processEvents()
    // Ends the running loops, and every loop started later (made before
    // exec(), it ends that exec at once).
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Withdraws a Terminate request, so later loops run again (tests that
    // build the windows again in the same process).
    void ClearTerminate();
    void SetOnMessage(TMessageEvent Handler); // installs/replaces the application-wide event filter
    // The default error report: a message box with the stop icon, the
    // application title as caption and the error's text.
    void ShowException(const std::exception& E);

private:
    std::string FTitle;
    bool FTerminated = false;
    class TMessageFilter* FFilter = nullptr;
};
TApplication& Application();

// Message boxes. Results as the platform numbers them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};
enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
using TMsgDlgButtons = unsigned; // an or-ed set of TMsgDlgBtn

// Plain message: application title as caption, the text, one OK button.
void ShowMessage(const std::string& Msg);
// Modal message box with the platform's caption for the type ("警告" for
// mtWarning, ...), its icon and the given buttons ("はい(&Y)", "いいえ(&N)",
// ...). OK, else Yes, is the default button; Cancel, else No, else OK
// answers Escape. A box closed by its close box answers mrCancel.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);

// Test seams for message boxes (ShowMessage, MessageDlg, ShowException).
struct TMessageRecord {
    std::string Caption; // Shift_JIS
    std::string Text; // Shift_JIS
};
namespace MessageBoxHooks {
// The next box is not shown: it answers Result at once (one use per call).
void SetNextAnswer(int Result);
// Called with each real box just before its modal loop starts (after it is
// shown), so a test can send keys to it or close it.
void SetOnShow(std::function<void(QMessageBox*)> Handler);
// Every box shown or answered, in order, while recording is on. It is off
// unless a test program switches it on, so the running program keeps no
// box's text.
void SetRecording(bool On);
std::vector<TMessageRecord>& Log();
// Clears the answers, the handler and the log; recording stays as set.
void Reset();
} // namespace MessageBoxHooks

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system's.
std::uint32_t GetTickCount();
void Sleep(std::uint32_t Ms);
