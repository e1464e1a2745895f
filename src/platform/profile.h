// The text of a profile (INI) file, with the behaviour of the Windows
// profile functions: Shift_JIS bytes, lines kept as read. Plain C++
// (compiled into sysutils); TIniFile reads and writes files through it.
#pragma once

#include <string>
#include <vector>

class TProfile {
public:
    // The file's bytes (empty for a missing file).
    explicit TProfile(const std::string& S = std::string());

    // The value of the first key of that name in the first section of that
    // name, blanks dropped at both ends, then one pair of enclosing quotes
    // ('...' or "..."); Default when there is none. Names compare without
    // regard to ASCII case.
    std::string ReadString(
        const std::string& Section, const std::string& Ident, const std::string& Default) const;
    // Replaces that key's line, or adds the key (after the section's last
    // non-empty line) or the section (at the end); every other line stays.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // The bytes of the file, each line ended as the file ends its lines.
    std::string Text() const;

    // A line of the file without its line end, and what it holds.
    struct TLine {
        std::string Text;
        enum { Other, Section, Key } Kind = Other;
        std::string Name; // section or key name, trimmed
        std::string Value; // raw text after the first '=', for keys
    };

private:
    int FindSection(const std::string& Section) const;
    std::size_t SectionEnd(int Header) const;
    int FindKey(int Header, const std::string& Ident) const;

    std::vector<TLine> Lines;
    std::string LineEnd = "\r\n"; // a new file is written with CR LF
    bool EndsWithLineEnd = true;
};
