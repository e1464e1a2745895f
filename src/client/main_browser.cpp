// placeholder: filled in with the browser, login and monitor code
#include "client/main.h"

bool TfrmMain::WaitNavigate(const std::string&)
{
    return false;
}
bool TfrmMain::WaitPost(const std::string&, const std::string&)
{
    return false;
}
void TfrmMain::BrowserDelay() { }
void TfrmMain::GetSource(std::string&) { }
bool TfrmMain::MsgHandler(QObject*, QEvent*)
{
    return false;
}
void TfrmMain::SpeedButton1Click() { }
void TfrmMain::bNxtClick() { }
void TfrmMain::bStopClick() { }
void TfrmMain::bReloadClick() { }
void TfrmMain::bIdouClick() { }
void TfrmMain::WebBrowser1NavigateComplete2(QWebFrame*, const QString&) { }
void TfrmMain::WebBrowser1DocumentComplete(QWebFrame*, const QString&) { }
void TfrmMain::TimerTimeoutTimer() { }
