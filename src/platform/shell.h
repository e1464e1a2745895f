// Opening an address in the user's default browser (the "open" verb).
#pragma once

#include <functional>
#include <string>

// Opens URL (Shift_JIS bytes) in the default browser; returns at once. When
// no browser can be started it says so in a message box.
void ShellOpen(const std::string& URL);
// Test seam: replaces the launcher (an empty function restores it), so no
// test starts a real browser.
void SetShellOpenHandler(std::function<void(const std::string&)> Handler);
