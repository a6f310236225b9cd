// The plain word splitter: the tokenizer without a colouring scheme. The editor's word
// queries use it where the scheme's own parser would see comments, strings or reserved
// words.
#pragma once

#include "editor/fountainparser.h"

class TTokenParser : public TFountainParser {
public:
    TTokenParser() : TFountainParser(NoFountain{}) {}
    TFountainColor* TokenToFountainColor() override { return nullptr; }
};
