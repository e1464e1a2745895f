// The program block once the application object exists, shared by the
// program's entry and the start-up benchmark, so that both start alike.
#pragma once

#include "client/siteconfig.h"

#include <functional>

class TfrmMain;

// One running copy (guarded under InstanceName: a second copy asks the
// running one to come to the front and ends with 0), the application title,
// the main window and the reservation editor (both living until the end),
// the main window shown, then the message loop, whose result it returns.
// Shown, when given, is told of the main window once it is shown.
int RunProgramBlock(
    const TSiteConfig& Site, const char* InstanceName, const std::function<void(TfrmMain*)>& Shown = {});
