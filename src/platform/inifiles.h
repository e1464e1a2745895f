// Profile files and the per-user store, with the behaviour of the Windows
// profile-file functions the tool was written against.
#pragma once

#include <string>

// An INI file. Every write rewrites the file at once, atomically (a
// temporary file beside it, then a rename), keeping every other line; a
// missing file or section is created. Reads drop blanks around the value and
// one pair of enclosing quotes ('...' or "..."). Names and values are
// Shift_JIS bytes; section and key names compare case-insensitively (ASCII).
class TIniFile {
public:
    explicit TIniFile(std::string FileName);
    const std::string& FileName() const { return FFileName; }
    std::string ReadString(
        const std::string& Section, const std::string& Ident, const std::string& Default) const;
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    // Raises EInOutError when the file cannot be written.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);

private:
    std::string FFileName;
};

// A key of the current user's store, opened with full access and created
// when missing. "Software\<organisation>\<application>" maps to QSettings
// (organisation, application); a section is a group, an ident a key.
class TRegIniFile {
public:
    explicit TRegIniFile(const std::string& KeyPath);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;
    std::string ReadString(
        const std::string& Section, const std::string& Ident, const std::string& Default) const;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

private:
    class QSettings* FSettings;
};
