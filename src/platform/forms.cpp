// placeholder: replaced by the application object and message boxes
#include "platform/forms.h"

#include <chrono>
#include <thread>

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
bool TQtApplication::notify(QObject* Receiver, QEvent* Event) { return QApplication::notify(Receiver, Event); }
void TApplication::SetTitle(const std::string& Title) { FTitle = Title; }
void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }
void TApplication::Terminate() { FTerminated = true; QCoreApplication::quit(); }
void TApplication::SetOnMessage(TMessageEvent Handler) { FOnMessage = std::move(Handler); }
void TApplication::ShowException(const std::exception&) {}
TApplication& Application() { static TApplication A; return A; }
void ShowMessage(const std::string&) {}
int MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons, int) { return mrOk; }
namespace MessageBoxHooks {
void SetNextAnswer(int) {}
void SetOnShow(std::function<void(QMessageBox*)>) {}
std::vector<TMessageRecord>& Log() { static std::vector<TMessageRecord> L; return L; }
void Reset() {}
} // namespace MessageBoxHooks
std::uint32_t GetTickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void Sleep(std::uint32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }
