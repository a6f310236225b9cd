// The server's lexical rules for statement text, read in one place: what a literal, a
// quoted name, a dollar-quoted body, a comment, a number, a name and an operator are,
// and where each ends. The parameter scanner, the statement kinds, the statement
// splitter, code completion and the formatter all read text through it, so that none of
// them takes a ";" or a ":name" inside a body for code that another one skips.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

enum class TSQLTokenKind : quint8 {
    Space,        // blanks and line ends
    LineComment,  // "--" up to the line end, which is not part of it
    BlockComment, // "/* ... */", nested as the server nests them
    String,       // '...', E'...', N'...', B'...', X'...', U&'...', with the parts the server
                  // joins across a line end ('a'<line end>'b' is one literal)
    QuotedName,   // "..." and U&"..."
    DollarBody,   // $tag$ ... $tag$
    Name,         // a keyword or an unquoted name
    Number,       // 12, 1.5, .5e-3, 0x1F, 1_000 (with any name characters glued to it)
    Param,        // $1
    Operator,     // a run of operator characters as the server cuts it, and ":="
    Punct,        // ( ) [ ] , ; : . :: ..
    Other,        // a character the server reads alone ("\", "{", a "$" that opens nothing)
};

struct TSQLToken {
    qsizetype Pos = 0;
    qint32 Len = 0;
    TSQLTokenKind Kind = TSQLTokenKind::Space;
    bool Closed = true; // false when the text ends inside the literal, name, body or comment

    qsizetype End() const { return Pos + Len; }
};

// Literals, quoted names, dollar bodies and comments: text that is not code.
inline bool IsNonCode(TSQLTokenKind kind)
{
    return kind == TSQLTokenKind::LineComment || kind == TSQLTokenKind::BlockComment
        || kind == TSQLTokenKind::String || kind == TSQLTokenKind::QuotedName
        || kind == TSQLTokenKind::DollarBody;
}

// The server's name characters: ASCII letters, "_" and every character beyond ASCII
// start a name; digits and "$" go on with one.
inline bool IsSQLNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u >= 0x80;
}
inline bool IsSQLNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return IsSQLNameStart(c) || (u >= u'0' && u <= u'9') || u == u'$';
}

// The characters of which the server makes operators.
bool IsSQLOperatorChar(QChar c);

// Reads statement text token by token from a token boundary.
class TSQLLexer {
public:
    explicit TSQLLexer(QStringView text, qsizetype from = 0) : m_s(text), m_pos(from) {}

    // The next token; false at the end of the text.
    bool Next(TSQLToken &token);
    qsizetype Pos() const { return m_pos; }
    // Goes on from `pos`, which must be a token boundary.
    void Seek(qsizetype pos) { m_pos = pos; }

    // The token that starts at `pos` when `pos` is a token boundary.
    static TSQLToken ReadAt(QStringView text, qsizetype pos);

private:
    QStringView m_s;
    qsizetype m_pos;
};

// The literal, quoted name, dollar body or comment that starts at `pos` of text read
// from anywhere: a quote right after a prefix (E'', U&'') is read with its prefix's
// rules, a "$" right after a name character opens nothing. Gives a token of kind Space
// and length 0 when none starts there.
TSQLToken SQLNonCodeAt(QStringView text, qsizetype pos);

// How a session reads string constants.
struct TSQLLiteralRules {
    // Off, a plain '…' (and N'…') reads backslash escapes as E'…' does, and U&'…' is refused.
    bool StandardConformingStrings = true;
    // The server's encoding is UTF-8: the bytes that \ooo and \xhh escapes make beyond ASCII
    // are read as UTF-8. In any other encoding they cannot be told here.
    bool ServerUtf8 = false;
};

// A string constant read whole, as the server reads it.
struct TSQLString {
    qsizetype End = 0;   // after its last part (parts over line ends join) and a UESCAPE clause
    bool Closed = false; // false when the text ends inside it
    // The text it stands for; none when the server refuses it (an escape that is no
    // character, a byte sequence its encoding does not hold) or when it cannot be told
    // here (a bit string, a byte beyond ASCII in an encoding other than UTF-8).
    std::optional<QString> Value;
};

// The string constant that starts at `pos` of text: '…', E'…', N'…', U&'…' with its
// UESCAPE clause, B'…', X'…' or $tag$…$tag$. End equals pos when none starts there. The
// reading follows Rules, so with standard_conforming_strings off it may end elsewhere than
// the token TSQLLexer gives.
TSQLString SQLStringAt(QStringView text, qsizetype pos, const TSQLLiteralRules &Rules = {});
