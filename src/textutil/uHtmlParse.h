// A tokenizer that reads page text tag by tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TParseToken : std::uint8_t { ptTag, ptText, ptEnd };

class THtmlParse {
public:
    THtmlParse();
    void SetText(const std::string& S);
    TParseToken NextToken(std::string& Tag, std::vector<std::string>& Attrs);

private:
    std::string FText;
    std::size_t FPos = 0;
};
