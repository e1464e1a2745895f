#include "textutil/toolstd.h"

#include "platform/sysutils.h"

namespace {

// How CsvField reads the double quote at I (0-based; the rules that look at
// the line's start, a quote at the first or second byte, are written with
// 1-based positions in mind).
enum class TQuote {
    Mark, // opens or closes a quoted part
    DoubledFirst, // the first of a doubled quote: stands for one quote
    DoubledSecond, // the second of a doubled quote: nothing
};

TQuote QuoteAt(const std::string& Line, std::size_t I)
{
    const std::size_t Len = Line.size();
    auto At = [&](std::size_t Pos, char C) { return Pos < Len && Line[Pos] == C; };
    const bool N1 = At(I + 1, '"');
    const bool P1 = I >= 1 && Line[I - 1] == '"';
    if (N1 && At(I + 2, ','))
        return TQuote::Mark; // a: "" before a comma: quote marks
    if (N1 && I + 2 == Len)
        return TQuote::Mark; // b: "" ending the line: quote marks
    if (I >= 2 && P1 && Line[I - 2] == ',')
        return TQuote::Mark; // c: "" after a comma: quote marks
    if (I == 1 && P1)
        return TQuote::Mark; // d: "" beginning the line: quote marks
    if (N1)
        return TQuote::DoubledFirst; // e
    if (P1)
        return TQuote::DoubledSecond; // f
    return TQuote::Mark; // g: a lone quote
}

} // namespace

std::string CsvField(const std::string& Line, int N)
{
    if (N < 1)
        return std::string();
    int F = 1;
    bool Q = false;
    std::string B;
    for (std::size_t I = 0; I < Line.size(); ++I) {
        const char C = Line[I];
        if (C != '"') {
            if (C == ',' && !Q) {
                if (F == N)
                    break;
                ++F;
                B.clear();
            } else {
                B += C;
            }
            continue;
        }
        const TQuote Kind = QuoteAt(Line, I);
        if (Kind == TQuote::DoubledFirst) {
            B += '"';
            continue;
        }
        if (Kind == TQuote::DoubledSecond)
            continue;
        // A quote mark opens or closes.
        if (Q && F == N)
            break;
        B.clear();
        Q = !Q;
    }
    return F == N ? Trim(B) : std::string();
}

int CsvFieldCount(const std::string& Line)
{
    // CsvField's scan without its stop at the wanted field.
    int F = 1;
    bool Q = false;
    for (std::size_t I = 0; I < Line.size(); ++I) {
        if (Line[I] == ',' && !Q)
            ++F;
        else if (Line[I] == '"' && QuoteAt(Line, I) == TQuote::Mark)
            Q = !Q;
    }
    return F;
}

bool Contains(const std::string& Text, const std::string& Sought)
{
    return !Sought.empty() && Text.find(Sought) != std::string::npos;
}

std::string OneLine(const std::string& S)
{
    std::string Out;
    Out.reserve(S.size());
    for (std::size_t I = 0; I < S.size(); ++I) {
        const char C = S[I];
        if (C == '\r' && I + 1 < S.size() && S[I + 1] == '\n') {
            Out += ' ';
            ++I;
        } else if (C == '\r' || C == '\n' || C == '\0') {
            Out += ' ';
        } else {
            Out += C;
        }
    }
    return Out;
}

std::string ReplaceAll(const std::string& S, const std::string& Find, const std::string& Repl)
{
    if (Find.empty())
        return S;
    std::string Result;
    Result.reserve(S.size());
    std::size_t From = 0;
    for (std::size_t P; (P = S.find(Find, From)) != std::string::npos; From = P + Find.size()) {
        Result.append(S, From, P - From);
        Result += Repl;
    }
    Result.append(S, From, std::string::npos);
    return Result;
}

std::string ExtractAfter(const std::string& Text, const std::string& Marker, const std::string& Stop1,
    const std::string& Stop2, const std::string& Stop3)
{
    if (Marker.empty())
        return std::string();
    const std::size_t P = Text.find(Marker);
    if (P == std::string::npos)
        return std::string();
    // Each byte is compared with the whole stop string, so only a one-byte
    // stop string can ever match.
    char Stops[3];
    int StopCount = 0;
    for (const std::string* Stop : { &Stop1, &Stop2, &Stop3 })
        if (Stop->size() == 1)
            Stops[StopCount++] = (*Stop)[0];
    const std::size_t Start = P + Marker.size();
    std::size_t End = Start;
    for (; End < Text.size(); ++End) {
        bool Hit = false;
        for (int K = 0; K < StopCount; ++K)
            Hit = Hit || Text[End] == Stops[K];
        if (Hit)
            break;
    }
    return Text.substr(Start, End - Start);
}

std::string ExtractBetween(
    const std::string& Text, const std::string& StartMarker, const std::string& EndMarker)
{
    if (StartMarker.empty() || EndMarker.empty())
        return std::string();
    const std::size_t P = Text.find(StartMarker);
    if (P == std::string::npos)
        return std::string();
    const std::size_t Start = P + StartMarker.size();
    const std::size_t E = Text.find(EndMarker, Start);
    if (E == std::string::npos)
        return std::string();
    return Text.substr(Start, E - Start);
}

std::string HtmlDecode(const std::string& Text)
{
    // The order matters: &amp; comes third, so "&amp;quot;" decodes twice and
    // "&amp;lt;" once, as the pages the site sends expect.
    std::string R = ReplaceAll(Text, "&lt;", "<");
    R = ReplaceAll(R, "&gt;", ">");
    R = ReplaceAll(R, "&amp;", "&");
    R = ReplaceAll(R, "&apos;", "'");
    R = ReplaceAll(R, "&quot;", "\"");
    R = ReplaceAll(R, "&Aring;", "A*");
    R = ReplaceAll(R, "&aring;", "a*");
    R = ReplaceAll(R, "&nbsp;", "");
    return R;
}

std::string GetInputValue(const std::string& Page, const std::string& NameText)
{
    if (NameText.empty())
        return std::string();
    const std::size_t P = Page.find(NameText);
    if (P == std::string::npos)
        return std::string();
    // The tag around the name: back from its first byte (included) to a '<',
    // forward from the byte after it to a '>'.
    std::size_t Begin = P + 1;
    while (Begin > 0 && Page[Begin - 1] != '<')
        --Begin;
    std::size_t End = P + 1;
    while (End < Page.size() && Page[End] != '>')
        ++End;
    const std::string T = Page.substr(Begin, End - Begin);

    std::string Value;
    if (T.find("VALUE=") != std::string::npos) {
        if (T.find("VALUE=\"") != std::string::npos)
            Value = ExtractAfter(T, "VALUE=\"", "\"", "", "");
        else
            Value = ExtractAfter(T, "VALUE=", " ", ">", "");
    } else if (T.find("value=\"") != std::string::npos) {
        Value = ExtractAfter(T, "value=\"", "\"", "", "");
    } else {
        Value = ExtractAfter(T, "value=", " ", ">", "");
    }
    return HtmlDecode(Value);
}
