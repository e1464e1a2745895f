// placeholder: filled in with the browser, login and monitor code
#include "client/main.h"

void TfrmMain::Timer1Timer() { }
bool TfrmMain::yahooLogout()
{
    return false;
}
bool TfrmMain::yahoologin(const std::string&, const std::string&)
{
    return false;
}
