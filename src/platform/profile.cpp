#include "platform/profile.h"
#include "platform/sysutils.h"

namespace {

char AsciiUpper(char C)
{
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

// Names compare without regard to ASCII case; the two bytes of a double-byte
// character compare as they are, so a trail byte is never folded.
bool SameName(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        if (IsLeadByte(static_cast<unsigned char>(A[I])) && I + 1 < A.size()) {
            if (A[I] != B[I] || A[I + 1] != B[I + 1])
                return false;
            ++I;
        } else if (AsciiUpper(A[I]) != AsciiUpper(B[I])) {
            return false;
        }
    }
    return true;
}

bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

std::string TrimBlanks(const std::string& S)
{
    std::size_t First = 0;
    std::size_t Last = S.size();
    while (First < Last && IsBlank(S[First]))
        ++First;
    while (Last > First && IsBlank(S[Last - 1]))
        --Last;
    return S.substr(First, Last - First);
}

TProfile::TLine ParseLine(std::string Text)
{
    TProfile::TLine L;
    L.Text = std::move(Text);
    const std::string T = TrimBlanks(L.Text);
    if (T.empty() || T[0] == ';')
        return L;
    if (T[0] == '[') {
        const std::size_t Close = T.find(']');
        L.Kind = TProfile::TLine::Section;
        L.Name = TrimBlanks(T.substr(1, Close == std::string::npos ? std::string::npos : Close - 1));
        return L;
    }
    const std::size_t Eq = T.find('=');
    L.Kind = TProfile::TLine::Key;
    if (Eq == std::string::npos) {
        L.Name = T;
    } else {
        L.Name = TrimBlanks(T.substr(0, Eq));
        L.Value = T.substr(Eq + 1);
    }
    return L;
}

// The value as the profile functions give it: blanks dropped at both ends,
// then one pair of enclosing quotes ('...' or "...").
std::string ProfileValue(const std::string& Raw)
{
    std::string V = TrimBlanks(Raw);
    if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
        V = V.substr(1, V.size() - 2);
    return V;
}

} // namespace

TProfile::TProfile(const std::string& S)
{
    if (S.empty())
        return;
    const std::size_t FirstLf = S.find('\n');
    if (FirstLf != std::string::npos && (FirstLf == 0 || S[FirstLf - 1] != '\r'))
        LineEnd = "\n";
    std::size_t Start = 0;
    while (Start < S.size()) {
        std::size_t End = S.find('\n', Start);
        const bool HasEnd = End != std::string::npos;
        if (!HasEnd)
            End = S.size();
        std::string Text = S.substr(Start, End - Start);
        if (!Text.empty() && Text.back() == '\r')
            Text.pop_back();
        Lines.push_back(ParseLine(std::move(Text)));
        EndsWithLineEnd = HasEnd;
        Start = End + 1;
    }
}

std::string TProfile::ReadString(
    const std::string& Section, const std::string& Ident, const std::string& Default) const
{
    const int Header = FindSection(Section);
    if (Header < 0)
        return Default;
    const int Key = FindKey(Header, Ident);
    if (Key < 0)
        return Default;
    return ProfileValue(Lines[static_cast<std::size_t>(Key)].Value);
}

void TProfile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const int Header = FindSection(Section);
    if (Header < 0) {
        // A new section goes at the end, set off by an empty line.
        if (!Lines.empty() && !TrimBlanks(Lines.back().Text).empty())
            Lines.push_back(ParseLine(""));
        Lines.push_back(ParseLine("[" + Section + "]"));
        Lines.push_back(ParseLine(Ident + "=" + Value));
        EndsWithLineEnd = true;
    } else if (const int Key = FindKey(Header, Ident); Key >= 0) {
        TLine& L = Lines[static_cast<std::size_t>(Key)];
        L = ParseLine(L.Name + "=" + Value);
    } else {
        // A new key follows the section's last non-empty line.
        std::size_t At = SectionEnd(Header);
        while (At > static_cast<std::size_t>(Header) + 1 && TrimBlanks(Lines[At - 1].Text).empty())
            --At;
        Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(At), ParseLine(Ident + "=" + Value));
        if (At == Lines.size() - 1)
            EndsWithLineEnd = true;
    }
}

// Index of the first section header of that name, or -1.
int TProfile::FindSection(const std::string& Section) const
{
    for (std::size_t I = 0; I < Lines.size(); ++I)
        if (Lines[I].Kind == TLine::Section && SameName(Lines[I].Name, Section))
            return static_cast<int>(I);
    return -1;
}

// One past the last line of the section whose header is at Header.
std::size_t TProfile::SectionEnd(int Header) const
{
    std::size_t I = static_cast<std::size_t>(Header) + 1;
    while (I < Lines.size() && Lines[I].Kind != TLine::Section)
        ++I;
    return I;
}

// Index of the first key of that name in the section, or -1.
int TProfile::FindKey(int Header, const std::string& Ident) const
{
    const std::size_t End = SectionEnd(Header);
    for (std::size_t I = static_cast<std::size_t>(Header) + 1; I < End; ++I)
        if (Lines[I].Kind == TLine::Key && SameName(Lines[I].Name, Ident))
            return static_cast<int>(I);
    return -1;
}

std::string TProfile::Text() const
{
    std::string S;
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        S += Lines[I].Text;
        if (I + 1 < Lines.size() || EndsWithLineEnd)
            S += LineEnd;
    }
    return S;
}
