// The list file "item.lst": one reservation row per line, six
// comma-separated fields (title, bid date, bid time, amount, status,
// address), each value enclosed in double quotes and read with CsvField.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

using TListRow = std::array<std::string, 6>;

// The most rows the list holds. Real lists hold dozens; at this bound the
// steps that go over the whole list on the GUI thread (the load at start,
// the save at each bid, a sort) still take tens of milliseconds, and the
// rows take a few tens of megabytes.
constexpr std::size_t MaxListRows = 10000;

// The rows of the file's bytes. The text is split into lines at CR LF, a
// lone CR and a lone LF; a break at the very end adds no line, and a NUL
// ends the text. Every value is trimmed; missing fields are empty, fields
// after the sixth are ignored, an empty line gives a row of empty values.
// Only the first MaxListRows lines are read; the text after them is not
// split. Dropped is set when the rows leave out some of the file's bytes
// (after a NUL, lines beyond MaxListRows, a line's fields after the sixth),
// else left as it was.
std::vector<TListRow> ReadListFile(const std::string& Data, bool& Dropped);

// The line the file holds for Row, without its line break: each value with
// its double quotes doubled, enclosed in double quotes, joined by commas.
std::string ListLine(const TListRow& Row);

// Value as the list keeps it, so that the file gives it back. The reader
// trims bytes up to 0x20 at both ends and gives back any value that has no
// line break and whose every double quote, once trimmed, stands after a
// character that is neither a comma nor a double quote and ends the value or
// comes before such a character. A line break (CR LF, CR or LF) or a NUL
// becomes one blank, and a double quote that breaks the rule becomes an
// apostrophe; every other byte, blanks at the ends included, stays. The
// result, trimmed, reads back as it is and is its own ListValue.
std::string ListValue(const std::string& Value);
