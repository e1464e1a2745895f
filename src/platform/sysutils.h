// The plain part of the platform layer: exception types and the small string
// routines every module uses. No Qt here, so the plain libraries stay plain.
//
// Exception messages are Shift_JIS byte strings, like every other string of
// the tool; the default error report converts them when it shows them.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string Msg)
        : FMessage(std::move(Msg))
    {
    }
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// A broken precondition. Message: "Assertion failure (<file>, <line> 行)".
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A text that does not convert (dates, numbers).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A call of the embedded browser or its document that failed.
class EOleException : public Exception {
public:
    using Exception::Exception;
};

// Raises EAssertionFailed with the message built from the source file name
// (without its directory) and the line number.
[[noreturn]] void AssertionFailed(const char* FileName, int Line);

// Removes every byte up to 0x20 from both ends.
std::string Trim(const std::string& S);

// The lead-byte test of code page 932: a double-byte character starts with
// 0x81-0x9F or 0xE0-0xFC.
inline bool IsLeadByte(unsigned char C)
{
    return (C >= 0x81 && C <= 0x9F) || (C >= 0xE0 && C <= 0xFC);
}

// Decimal text (leading blanks, an optional sign; "$" or "0x" for hexadecimal)
// to int; Default when the text is not a number or does not fit.
int StrToIntDef(const std::string& S, int Default);

// URL encoding of form values: A-Z a-z 0-9 and * @ . _ - $ ! ' ( ) pass
// unchanged, a space becomes '+', every other byte becomes %XX (upper case).
// Encoding stops at a NUL byte.
std::string HTTPEncode(const std::string& S);
