// Reading the list file "item.lst": one reservation row per line, six
// comma-separated fields (title, bid date, bid time, amount, status,
// address), each read with CsvField.
#pragma once

#include <array>
#include <string>
#include <vector>

using TListRow = std::array<std::string, 6>;

// The rows of the file's bytes. The text is split into lines at CR LF, a
// lone CR and a lone LF; a break at the very end adds no line, and a NUL
// ends the text. Every value is trimmed; missing fields are empty, fields
// after the sixth are ignored, an empty line gives a row of empty values.
// Dropped is set when bytes of the file were left unread (after a NUL),
// else left as it was.
std::vector<TListRow> ReadListFile(const std::string& Data, bool& Dropped);
