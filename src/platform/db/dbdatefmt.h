// Date and time display formats compiled once: the text QDate, QTime and QDateTime give
// for a format, built per value without reading the format again and without a
// local-time conversion (grids show hundreds of thousands of such cells).
#pragma once

#include <QList>
#include <QString>

// The fields of a date, a time of day or both, as the server wrote them.
struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Msec = 0;
};

class TDisplayFormat {
public:
    enum class Parts { Date, Time, DateTime };

    TDisplayFormat() = default;
    TDisplayFormat(const QString &format, Parts parts);

    // The text of `value` in the format, as toString(format) of a QDate (Parts::Date),
    // a QTime (Parts::Time) or a QDateTime (Parts::DateTime) gives it.
    QString Format(const TDateTimeParts &value) const;
    // The format is built by our own formatter (false: Qt's formatter runs per value,
    // for day and month names, AM/PM and time zones).
    bool IsCompiled() const { return m_compiled; }

private:
    enum class Item : quint8 { Text, Year2, Year4, Month1, Month2, Day1, Day2, Hour1, Hour2, Minute1,
                               Minute2, Second1, Second2, Msec1, Msec3 };
    struct Piece {
        Item Kind;
        qsizetype TextFrom = 0, TextLength = 0;   // Item::Text: its characters in m_texts
    };

    // A number of a fixed width at a fixed place of the text.
    struct Slot {
        Item Kind;
        qsizetype At;
    };

    bool compile();
    void buildTemplate();
    QString formatCompiled(const TDateTimeParts &value) const;
    QString formatByQt(const TDateTimeParts &value) const;

    QString m_format;
    Parts m_parts = Parts::Date;
    QList<Piece> m_pieces;
    QString m_texts;
    qsizetype m_length = 0;   // the longest result
    // When every number has a fixed width, the text is the template with the slots
    // written over it.
    QString m_template;
    QList<Slot> m_slots;
    bool m_fixedWidth = false;
    bool m_compiled = false;
};
