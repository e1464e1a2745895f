// Byte-string routines over Shift_JIS page text and list lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

std::string CsvField(const std::string& Line, int N);
std::string ReplaceAll(const std::string& S, const std::string& Find, const std::string& Repl);
std::string ExtractAfter(const std::string& Text, const std::string& Marker, const std::string& Stop1,
                         const std::string& Stop2, const std::string& Stop3);
std::string ExtractBetween(const std::string& Text, const std::string& StartMarker, const std::string& EndMarker);
std::string HtmlDecode(const std::string& Text);
std::string GetInputValue(const std::string& Page, const std::string& NameText);

// Waits Ms milliseconds while pumping the event loop. Compiled with the
// platform layer (platform/wait.cpp), where the event loop is linked.
void Wait(std::uint32_t Ms);
// Test seam: the tick source Wait reads (an empty function restores
// GetTickCount).
void SetWaitTickSource(std::function<std::uint32_t()> Source);
