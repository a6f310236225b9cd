// Line ends through a text editor that keeps its own: the program's editor gives back
// every line end of a text as CR LF, whatever the text had. A value edited in it goes
// back with the lines the editor showed, each line end as the value had it, so that
// lines the user did not touch stay as they were.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Follows a value through its changes in the editor. Each change is compared with the
// text before it, so a line end the change made is told from one it left alone even
// where both look alike afterwards (a selected line end replaced by a typed one). A
// line end the user made is LF, as in statement text. A line end is CR LF, a lone CR or
// a lone LF, as the editor splits lines.
class TLineEndKeeper {
public:
    // Original: the value as the editor was given it.
    explicit TLineEndKeeper(const QString &Original = QString());

    // Whether the editor's changes need following: a value without a CR has only LF
    // line ends, as a line end the user makes, so there is nothing of its own to keep.
    bool Following() const { return m_following; }
    // The editor's text after a change, as the editor gives it.
    void Follow(const QString &Edited);
    // The next change followed replaces the editor's text from From up to To (offsets in
    // the text last followed) as one piece: a paste or typing over a stream selection, or
    // its deletion. The line ends in that piece go with it, whatever the text that takes
    // its place looks like; a change of another shape, or From >= To, is judged by the
    // texts alone.
    // Replacing(-1, -1) forgets what was announced, a paste included.
    void Replacing(qsizetype From, qsizetype To);
    // The next change followed is a paste of Pasted in place of the editor's text Current
    // from From up to To (From == To: at the caret). The line ends the pasted text brings
    // are its own, not ones the user made: they go into the value as the text had them.
    void Pasting(const QString &Current, qsizetype From, qsizetype To, const QString &Pasted);
    // The value for the editor's text Edited (followed first).
    QString Value(const QString &Edited);
    // The part of that value that the editor's text from From up to To shows: what a copy
    // of a selection takes out, each line end as the value has it.
    QString ValueOf(const QString &Edited, qsizetype From, qsizetype To);

    enum class TEnd : quint8 { Lf, CrLf, Cr };

private:
    struct TState {
        size_t Hash = 0;
        qsizetype Size = 0;
        std::vector<TEnd> Ends;
    };
    // The line ends of the text before and after it, as a state to return to: an undo
    // or a change taken back gives the text's line ends of that time again.
    const TState *remembered(size_t hash, qsizetype size) const;
    void remember(size_t hash, qsizetype size);

    // The piece of m_text the next change replaces, when known, and the line ends of the
    // text a paste puts there.
    qsizetype m_replaceFrom = -1;
    qsizetype m_replaceTo = -1;
    std::optional<std::vector<TEnd>> m_pastedEnds;
    bool m_following = false;
    QString m_text;           // the editor's text last followed
    std::vector<TEnd> m_ends; // its line ends, in order
    TState m_original;
    std::deque<TState> m_recent;
    size_t m_recentEnds = 0;
};
