#include "textutil/uHtmlParse.h"

THtmlParse::THtmlParse() = default;

void THtmlParse::SetText(const std::string& S)
{
    // Nothing after a NUL byte is ever read, so the copy ends there.
    const std::size_t Nul = S.find('\0');
    FText.assign(S, 0, Nul);
    FPos = 0;
}

bool THtmlParse::IsSpace() const
{
    if (AtEnd())
        return false;
    const char C = FText[FPos];
    return C == '\t' || C == '\n' || C == '\r' || C == ' ';
}

void THtmlParse::SkipSpaces()
{
    while (IsSpace())
        ++FPos;
}

std::string THtmlParse::ReadToken()
{
    const std::size_t Start = FPos;
    char Quote = 0;
    if (!AtEnd() && (FText[FPos] == '"' || FText[FPos] == '\'')) {
        Quote = FText[FPos];
        ++FPos;
    }
    while (!AtEnd()) {
        const char C = FText[FPos];
        if (C == '>')
            break;
        if (Quote) {
            if (C == Quote) {
                ++FPos; // the closing quote belongs to the token
                break;
            }
        } else if (C == '=' || IsSpace()) {
            break;
        }
        ++FPos;
    }
    return FText.substr(Start, FPos - Start);
}

TParseToken THtmlParse::NextToken(std::string& Tag, std::vector<std::string>& Attrs)
{
    Tag.clear();
    Attrs.clear();
    SkipSpaces();
    if (AtEnd())
        return ptEnd;

    if (FText[FPos] == '<') {
        ++FPos;
        Tag = ReadToken();
        SkipSpaces();
        // Each pass consumes at least one byte: at this point the byte is not
        // white space, ">" or the end, so an empty name means "=", which is
        // then stepped past.
        while (!AtEnd() && FText[FPos] != '>') {
            std::string Name = ReadToken();
            std::string Value = Name;
            SkipSpaces();
            if (!AtEnd() && FText[FPos] == '=') {
                ++FPos;
                SkipSpaces();
                Value = ReadToken();
            }
            Attrs.push_back(Name + '=' + Value);
            SkipSpaces();
        }
        if (!AtEnd())
            ++FPos; // the ">"
        return ptTag;
    }

    // A text run up to the next "<", split into lines at CR LF, CR or LF; a
    // break at the very end adds no empty line.
    std::size_t End = FText.find('<', FPos);
    if (End == std::string::npos)
        End = FText.size();
    std::size_t LineStart = FPos;
    for (std::size_t I = FPos; I < End; ++I) {
        const char C = FText[I];
        if (C != '\r' && C != '\n')
            continue;
        Attrs.emplace_back(FText, LineStart, I - LineStart);
        if (C == '\r' && I + 1 < End && FText[I + 1] == '\n')
            ++I;
        LineStart = I + 1;
    }
    if (LineStart < End)
        Attrs.emplace_back(FText, LineStart, End - LineStart);
    FPos = End;
    return ptText;
}
