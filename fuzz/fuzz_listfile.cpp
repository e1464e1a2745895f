// The list file reader on arbitrary file contents.
#include "textutil/listfile.h"
#include "textutil/toolstd.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string File(reinterpret_cast<const char*>(Data), Size);
    bool Dropped = false;
    const std::vector<TListRow> Rows = ReadListFile(File, Dropped);

    const std::size_t Nul = File.find('\0');
    const std::string Text = File.substr(0, Nul);
    std::size_t Breaks = 0;
    for (const char C : Text)
        Breaks += C == '\r' || C == '\n';
    if (Rows.size() > Breaks + 1)
        std::abort();
    for (const TListRow& Row : Rows) {
        for (const std::string& V : Row) {
            // One line, trimmed, and made of the file's bytes.
            if (V.find_first_of(std::string("\r\n\0", 3)) != std::string::npos || V.size() > Text.size())
                std::abort();
            if (!V.empty()
                && (static_cast<unsigned char>(V.front()) <= 0x20
                    || static_cast<unsigned char>(V.back()) <= 0x20))
                std::abort();
        }
    }
    // What follows a NUL changes nothing.
    bool Again = false;
    const std::vector<TListRow> TextRows = ReadListFile(Text, Again);
    if (TextRows != Rows)
        std::abort();
    // One row for each line up to the bound, and bytes reported dropped
    // exactly when a NUL cut the text, a line lies beyond the bound, or a
    // line within it holds a field after the sixth.
    std::size_t Lines = 0;
    bool Wide = false;
    for (std::size_t From = 0; From < Text.size(); ++Lines) {
        const std::size_t To = std::min(Text.find_first_of("\r\n", From), Text.size());
        if (Lines < MaxListRows)
            Wide = Wide || CsvFieldCount(Text.substr(From, To - From)) > 6;
        From = To + (Text.compare(To, 2, "\r\n") == 0 ? 2 : 1);
    }
    const bool Beyond = Lines > MaxListRows;
    if (Rows.size() != std::min(Lines, MaxListRows))
        std::abort();
    if (Again != (Wide || Beyond) || Dropped != (Wide || Beyond || Nul != std::string::npos))
        std::abort();

    // Each row as the list keeps it is written and read back unchanged.
    for (const TListRow& Row : Rows) {
        TListRow Kept;
        for (std::size_t C = 0; C < Row.size(); ++C)
            Kept[C] = ListValue(Row[C]);
        bool Lost = false;
        if (ReadListFile(ListLine(Kept) + "\r\n", Lost) != std::vector<TListRow> { Kept } || Lost)
            std::abort();
    }
    return 0;
}
