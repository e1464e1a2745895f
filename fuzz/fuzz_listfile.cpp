// The list file reader on arbitrary file contents.
#include "textutil/listfile.h"
#include "textutil/toolstd.h"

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
    // Bytes are reported dropped exactly when a NUL cut the text or a line
    // holds a field after the sixth.
    bool Wide = false;
    for (std::size_t From = 0; From <= Text.size() && !Wide;) {
        const std::size_t To = Text.find_first_of("\r\n", From);
        Wide = CsvFieldCount(Text.substr(From, To == std::string::npos ? std::string::npos : To - From)) > 6;
        From = To == std::string::npos ? Text.size() + 1 : To + 1;
    }
    if (Again != Wide || Dropped != (Wide || Nul != std::string::npos))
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
