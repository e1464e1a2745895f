/*
 * Reads and writes the list file's rows: ReadListFile splits the bytes into lines and reads six
 * fields from each with CsvField, ListLine writes a row back as quoted values, and ListValue
 * reworks a value beforehand so that ListLine followed by ReadListFile gives it back.
 */
#include "textutil/listfile.h"

#include "platform/sysutils.h"
#include "textutil/toolstd.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsQuoteNeighbour(char C)
{
    return C == '"' || C == ',';
}

bool IsBlank(char C)
{
    return static_cast<unsigned char>(C) <= 0x20;
}

} // namespace

std::vector<TListRow> ReadListFile(const std::string& Data, bool& Dropped)
{
    // find gives npos when there is no NUL, so min keeps the whole text.
    const std::size_t End = std::min(Data.find('\0'), Data.size());
    if (End < Data.size())
        Dropped = true;
    const std::string_view Text(Data.data(), End);

    std::vector<TListRow> Rows;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        // Checked before the next line is split, so only a line left over past MaxListRows sets
        // Dropped.
        if (Rows.size() == MaxListRows) {
            Dropped = true;
            break;
        }
        const std::size_t Break = std::min(Text.find_first_of("\r\n", Start), Text.size());
        const std::string Line(Text.substr(Start, Break - Start));
        // At the text's end Break is Text.size(), so substr gives nothing and Start ends the loop;
        // CR LF counts as one break, so "a\r\nb" gives two rows.
        Start = Break + 1;
        if (Text.substr(Break, 2) == "\r\n")
            ++Start;

        TListRow Row;
        Row[0] = CsvField(Line, 1);
        for (int K = 2; K <= 6; ++K)
            Row[static_cast<std::size_t>(K - 1)] = Trim(CsvField(Line, K));
        if (CsvFieldCount(Line) > 6)
            Dropped = true;
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

std::string ListLine(const TListRow& Row)
{
    std::string Line;
    for (std::size_t C = 0; C < Row.size(); ++C) {
        if (C > 0)
            Line += ',';
        Line += '"' + ReplaceAll(Row[C], "\"", "\"\"") + '"';
    }
    return Line;
}

std::string ListValue(const std::string& Value)
{
    const std::string Line = OneLine(Value);
    // Where the value starts once the reader has trimmed it.
    std::size_t First = 0;
    while (First < Line.size() && IsBlank(Line[First]))
        ++First;
    std::string Result = Line;
    for (std::size_t I = First; I < Line.size(); ++I) {
        if (Line[I] != '"')
            continue;
        // Line[I - 1] is read from the unchanged line, so in a""b both quotes break the rule (the
        // first has a quote after it, the second one before it) and the result is a''b.
        const bool BadBefore = I == First || IsQuoteNeighbour(Line[I - 1]);
        const bool BadAfter = I + 1 < Line.size() && IsQuoteNeighbour(Line[I + 1]);
        if (BadBefore || BadAfter)
            Result[I] = '\'';
    }
    return Result;
}
