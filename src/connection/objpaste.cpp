// The copy list and the rewrite of pasted DDL.
#include "connection/objpaste.h"

#include "core/ktsub.h"

QList<TCopyObjectList> &CopyList()
{
    static QList<TCopyObjectList> list;
    return list;
}

bool CanCopyObject(TObjType Code, const QString &Schema)
{
    return Code != otIndex && Code != otConstraint && !Schema.startsWith(QLatin1String("pg_temp"))
           && !Schema.startsWith(QLatin1String("pg_toast"));
}

QString CopyLeftOutText()
{
    return QStringLiteral("コピーできないオブジェクトが選択されていました。\r\npg_temp / pg_toast / "
                          "pg_toast_tempスキーマに\r\n属するオブジェクト、INDEX / CONSTRAINT オブジェクトは\r\n"
                          "コピーできないため、コピー対象から除外しました。");
}

namespace {

QString Q(const QString &Name)
{
    return QuoteIdent(Name);
}

// The name segment after the qualifier "Q(S0)." of a routine's, type's or trigger's
// head line, up to its first blank (else its first "(", else the line's end) included.
struct TSegment {
    qsizetype Start = -1;   // 0-based; -1 without the qualifier
    qsizetype End = -1;     // 0-based, the last character of the segment
    QString Text() const { return Line.mid(Start, End - Start + 1); }
    QString Line;
};

TSegment nameSegment(const QString &Line, const QString &S0)
{
    TSegment seg;
    seg.Line = Line;
    const qsizetype p = Line.indexOf(Q(S0) + QLatin1Char('.'));
    if (p < 0)
        return seg;
    seg.Start = p + S0.size() + 1;
    qsizetype e = Line.indexOf(QLatin1Char(' '), seg.Start);
    if (e < 0)
        e = Line.indexOf(QLatin1Char('('), seg.Start);
    seg.End = e < 0 ? Line.size() - 1 : e;
    return seg;
}

// The segment with the old name replaced: inside the quotes the old name already had, the
// new one is written as quoted text; otherwise through QuoteIdent.
QString renamedSegment(const QString &Segment, const QString &N0, const QString &N1)
{
    const qsizetype at = Segment.indexOf(N0);
    const bool quoted = at > 0 && Segment.at(at - 1) == QLatin1Char('"');
    QString newName = N1;
    if (quoted)
        newName.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    else
        newName = Q(N1);
    return QString(Segment).replace(N0, newName);
}

bool isProgramHead(TObjType Code)
{
    return Code == otProcedure || Code == otFunction || Code == otPackage || Code == otType || Code == otTrigger
           || Code == otAggregate;
}

void rewriteProgramHead(QString &L, TObjType Code, const TPasteNames &T)
{
    const TSegment seg = nameSegment(L, T.S0);
    if (seg.Start < 0 || !seg.Text().contains(T.N0)) {
        if (!L.contains(T.S0)) {
            L.replace(Q(T.N0), Code == otTrigger ? Q(T.N1) : Q(T.S1) + QLatin1Char('.') + Q(T.N1));
        } else {
            L.replace(Q(T.S0) + QLatin1Char('.'), Q(T.S1) + QLatin1Char('.'));
            L.replace(QLatin1Char('.') + Q(T.N0), QLatin1Char('.') + Q(T.N1));
        }
        return;
    }
    L = L.left(seg.Start) + renamedSegment(seg.Text(), T.N0, T.N1) + L.mid(seg.End + 1);
    if (Code != otTrigger)
        L.replace(Q(T.S0) + QLatin1Char('.'), Q(T.S1) + QLatin1Char('.'));
}

} // namespace

QStringList PasteScript(QStringList Script, TObjType Code, const TPasteNames &T, const QList<TIndexRename> &Renames,
                        bool IncludeData)
{
    if (Script.isEmpty())
        return Script;
    if (isProgramHead(Code))
        rewriteProgramHead(Script[0], Code, T);
    else if (Code == otRule)
        Script[0] = QStringLiteral("CREATE RULE ") + Q(T.N1) + QStringLiteral(" AS ");
    else
        Script[0] = QStringLiteral("CREATE ") + GetObjTypeName(Code) + QLatin1Char(' ') + Q(T.S1) + QLatin1Char('.')
                    + Q(T.N1);

    if (Code == otTable) {
        for (qsizetype i = 0; i < Script.size(); ++i) {
            for (const TIndexRename &r : Renames) {
                const QString constraint = QStringLiteral("CONSTRAINT ") + Q(r.Old);
                const QString index = QStringLiteral("INDEX ") + Q(r.Old);
                if (Script[i].contains(constraint + QStringLiteral(" PRIMARY KEY"))
                    || Script[i].contains(constraint + QStringLiteral(" UNIQUE"))) {
                    Script[i].replace(constraint, QStringLiteral("CONSTRAINT ") + Q(r.New));
                } else if (Script[i].contains(index)) {
                    Script[i].replace(index, QStringLiteral("INDEX ") + Q(r.New));
                    if (i + 1 < Script.size()
                        && Script[i + 1].contains(QStringLiteral("ON ") + Q(T.S0) + QLatin1Char('.') + Q(T.N0)))
                        Script[i + 1] = QStringLiteral("ON ") + Q(T.S1) + QLatin1Char('.') + Q(T.N1);
                }
            }
        }
    }
    if (Code == otProcedure || Code == otFunction || Code == otType || Code == otTrigger || Code == otAggregate) {
        for (qsizetype i = 1; i < Script.size(); ++i)
            if (Script[i].contains(T.S0))
                Script[i].replace(Q(T.S0), Q(T.S1));
    }
    if (Code == otPackage) {
        // The body follows its head into the new schema under the new name.
        for (qsizetype i = 1; i < Script.size(); ++i) {
            if (!Script[i].contains(QLatin1String("PACKAGE BODY")) || !Script[i].contains(Q(T.S0)))
                continue;
            const TSegment seg = nameSegment(Script[i], T.S0);
            if (seg.Start < 0 || !seg.Text().contains(T.N0))
                continue;
            Script[i] = Script[i].left(seg.Start) + renamedSegment(seg.Text(), T.N0, T.N1) + Script[i].mid(seg.End + 1);
            Script[i].replace(Q(T.S0) + QLatin1Char('.'), Q(T.S1) + QLatin1Char('.'));
        }
    }
    if (Code == otTable && IncludeData)
        Script << QStringLiteral("INSERT INTO ") + Q(T.S1) + QLatin1Char('.') + Q(T.N1) + QStringLiteral(" SELECT * FROM ")
                      + Q(T.S0) + QLatin1Char('.') + Q(T.N0);
    return Script;
}
