// placeholder: filled in with the browser, login and monitor code
#include "client/main.h"

void TfrmMain::b1Click() { }
void TfrmMain::b2Click() { }
void TfrmMain::main_proc() { }
void TfrmMain::Bid_Sequence(int, TDateTime) { }
