// Byte-string routines over Shift_JIS page text and list lines.
//
// Every routine takes its inputs by value, returns a new string and keeps
// nothing between calls; the text routines raise no error. Every search is a
// plain, case-sensitive byte search for the first occurrence, and the empty
// string occurs nowhere, so a search for it always fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Field N (1 for the first) of a comma-separated line whose fields may be
// enclosed in double quotes, trimmed of every byte up to 0x20 at both ends.
// Empty when the line has no such field (N < 1 included). Each double quote
// is read by the first rule that fits the bytes around it:
//   a pair of quotes followed by a comma or ending the line, or following a
//   comma or beginning the line, is a pair of quote marks; any other pair is
//   one quote of the value; a lone quote opens or closes a quoted section.
// Opening a quoted section drops what the field gathered before it; closing the
// wanted field ends the scan. A comma ends a field only outside quotes.
// A row written as the list file writes it (each value's quotes doubled, the
// value enclosed in quotes, the values joined by commas) reads back value by
// value when no value holds CR or LF and every quote in a value follows a
// character other than a comma or a quote and is last or followed by such a
// character.
std::string CsvField(const std::string& Line, int N);

// The number of fields CsvField finds in Line: one more than the commas that
// stand outside quotes, each double quote read by the same rules. An empty
// line has one field.
int CsvFieldCount(const std::string& Line);

// S with every occurrence of Find replaced by Repl, found left to right
// without overlap; inserted text is not searched again. An empty Find
// leaves S unchanged.
std::string ReplaceAll(const std::string& S, const std::string& Find, const std::string& Repl);

// Whether Sought occurs in Text: a plain, case-sensitive substring search in
// which the empty string occurs nowhere (so an unset marker never matches).
bool Contains(const std::string& Text, const std::string& Sought);

// S with each line break (CR LF, a lone CR, a lone LF) and each NUL turned
// into one blank: a value that a file of lines (the list file, the settings
// file) can hold on one line.
std::string OneLine(const std::string& S);

// The bytes after the first occurrence of Marker, up to the first byte equal
// to one of the stop strings. A stop string counts only when it is one
// byte long. Empty when Marker does not occur.
std::string ExtractAfter(const std::string& Text, const std::string& Marker, const std::string& Stop1,
    const std::string& Stop2, const std::string& Stop3);

// The bytes between the first StartMarker and the first EndMarker after it;
// empty when either is missing.
std::string ExtractBetween(
    const std::string& Text, const std::string& StartMarker, const std::string& EndMarker);

// Text with &lt; &gt; &amp; &apos; &quot; &Aring; &aring; &nbsp; replaced, in
// this order, by < > & ' " A* a* and nothing. Other entities stay as written.
std::string HtmlDecode(const std::string& Text);

// The decoded value attribute of the tag that holds NameText (the attribute
// as written in the page, such as name="Bid"): VALUE= before value=, the
// quoted form when the tag holds it anywhere; a quoted value runs to the
// next double quote, an unquoted one to the next blank or the tag's end.
// Empty when NameText does not occur or the tag has no value.
std::string GetInputValue(const std::string& Page, const std::string& NameText);

// Waits Ms milliseconds while pumping the event loop. Compiled with the
// platform layer (platform/wait.cpp), where the event loop is linked.
void Wait(std::uint32_t Ms);
// The same wait; EachPass runs after every pass but the last with the
// milliseconds passed since the wait began, so the caller can act at chosen
// moments within it without changing its length.
void Wait(std::uint32_t Ms, const std::function<void(std::uint32_t Passed)>& EachPass);
// Test seam: a millisecond tick source for Wait, read at a wait's start, when
// a TWaitMoment is taken, and after each pass (an empty function restores
// the steady clock, read to the microsecond).
void SetWaitTickSource(std::function<std::uint32_t()> Source);

// A moment that a wait may count from: on the steady clock, and on the tick
// source of the test seam when one is set (so that a wait on fake ticks
// counts from the moment too).
class TWaitMoment {
public:
    TWaitMoment(); // now
    std::int64_t Us() const { return FUs; } // on the steady clock
    const std::optional<std::uint32_t>& Ticks() const { return FTicks; } // the tick source's reading

private:
    std::int64_t FUs;
    std::optional<std::uint32_t> FTicks;
};
