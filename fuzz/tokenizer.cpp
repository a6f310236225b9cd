// The editor's tokenizer: any rows, under any scheme settings, split into tokens that lie
// inside the row, follow each other without overlap and end; the state carried from
// row to row names an existing bracket pair.
#include "fuzzcheck.h"

#include "editor/fountain.h"
#include "editor/fountainparser.h"
#include "editor/rowattr.h"

#include <array>
#include <utility>
#include <vector>

namespace {

struct BracketPair {
    const char *left;
    const char *right;
};

constexpr std::array kBrackets = {
    BracketPair{"/*", "*/"}, BracketPair{"(", ")"},     BracketPair{"{", "}"},
    BracketPair{"/", "/"},   BracketPair{"<!--", "-->"}, BracketPair{"'", "'"},
    BracketPair{"[[", "]]"}, BracketPair{"\"", "\""},
};

void Configure(TEditorFountain &fountain, uint8_t flags, uint8_t brackets)
{
    fountain.FMail = flags & 0x01;
    fountain.FUrl = flags & 0x02;
    fountain.FControlCode = flags & 0x04;
    fountain.FQuotation = flags & 0x08 ? QStringLiteral("'") : QString();
    fountain.FDoubleQuotation = flags & 0x10 ? QStringLiteral("\"") : QString();
    fountain.FCommenter = flags & 0x20 ? QStringLiteral("--") : QString();
    fountain.FHexPrefix = flags & 0x40 ? QStringLiteral("0x") : QStringLiteral("$");
    fountain.SetReserveWordList(QStringList{"SELECT", "FROM", "where", "A"});
    for (size_t i = 0; i < kBrackets.size(); ++i) {
        if (!(brackets & (1u << i)))
            continue;
        TFountainBracketItem *item = fountain.Brackets()->Add();
        item->LeftBracket = QString::fromLatin1(kBrackets[i].left);
        item->RightBracket = QString::fromLatin1(kBrackets[i].right);
    }
}

// Rows end at LF (a line end) or at VT (a wrap); the last one ends the text.
std::vector<std::pair<QString, TRowAttribute>> Rows(const QString &text)
{
    std::vector<std::pair<QString, TRowAttribute>> rows;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\n') && text[i] != QLatin1Char('\v'))
            continue;
        rows.emplace_back(text.mid(start, i - start), text[i] == QLatin1Char('\n') ? raCrlf : raWrapped);
        start = i + 1;
    }
    rows.emplace_back(text.mid(start), raEof);
    return rows;
}

void Tokenize(TEditorFountain &fountain, const QString &row, const TRowAttributeData &start)
{
    TEditorParser parser(&fountain);
    parser.NewData(row, start);
    int end = 0;
    int tokens = 0;
    for (char16_t kind = parser.NextToken(); kind != tokEnd; kind = parser.NextToken()) {
        FUZZ_CHECK(++tokens <= row.size() + 1);
        // Only the continuation of a token cut by the wrap may come out empty.
        FUZZ_CHECK(parser.SourcePos() >= end);
        FUZZ_CHECK(parser.TokenLength() > 0 || (tokens == 1 && parser.IsStartToken()));
        end = parser.SourcePos() + parser.TokenLength();
        FUZZ_CHECK(end <= row.size());
        (void)parser.TokenToFountainColor();
        (void)parser.IsReserveWord();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    TEditorFountain fountain;
    Configure(fountain, data[0], data[1]);
    const QString text = data[0] & 0x80 ? fuzz::Utf16Text(data + 2, size - 2) : fuzz::Text(data + 2, size - 2);
    const auto rows = Rows(text);
    TRowAttributeStringList list;
    for (const auto &[row, end] : rows)
        list.SetRows(list.Add(row), end);
    // Each row from the state the rows above leave, as the row store carries it.
    TEditorParser carrier(&fountain);
    TRowAttributeData state;
    for (int i = 0; i < list.Count(); ++i) {
        state.RowAttribute = list.Rows(i);
        Tokenize(fountain, rows[size_t(i)].first, state);
        carrier.LastTokenBracket(i, list, state);
        state.PrevRowAttribute = list.Rows(i);
        FUZZ_CHECK(state.BracketIndex >= -1 && state.BracketIndex < fountain.Brackets()->Count());
    }
    return 0;
}
