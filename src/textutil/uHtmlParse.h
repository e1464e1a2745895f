// A tokenizer that reads page text tag by tag.
//
// A forgiving single-pass scanner over bytes, not a validating parser: it
// knows no element names, comments, scripts or entities, and every byte
// sequence tokenizes. Its delimiters are all ASCII below 0x40, so it runs on
// Shift_JIS text unchanged.
//
// For a tag it gives the name exactly as written ("input", "INPUT", "/a",
// "!--", "br/") and one attribute line per attribute: the name token, "=",
// and the value token, quotes included (name="login" gives name="login"; a
// bare attribute repeats its name: disabled gives disabled=disabled). Blanks
// around "=" are skipped. A ">" ends the tag even inside quotes. For a text
// run it gives the run's lines, split at CR LF, CR or LF.
//
// White space is TAB, LF, CR and space. A NUL byte ends the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TParseToken : std::uint8_t {
    ptTag, // Tag holds the tag's name, Attrs its attribute lines
    ptText, // Tag is empty, Attrs holds the run's lines
    ptEnd // the end of the text: Tag and Attrs are empty; repeats until SetText
};

class THtmlParse {
public:
    // Starts with an empty text: NextToken gives ptEnd.
    THtmlParse();
    // Keeps a copy of S and starts reading at its first byte; may be called
    // again at any time to start over.
    void SetText(const std::string& S);
    // Empties Tag and Attrs, then reads the next tag or text run.
    TParseToken NextToken(std::string& Tag, std::vector<std::string>& Attrs);

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    bool IsSpace() const;
    void SkipSpaces();
    // One name or value token from FPos: a quoted token runs to its own
    // closing quote (included) or a ">"; an unquoted one to white space,
    // "=" or ">". Empty, without moving, on white space, "=", ">" or the end.
    std::string ReadToken();

    std::string FText; // own copy, cut at the first NUL
    std::size_t FPos = 0; // next byte to read; FText.size() at the end
};
