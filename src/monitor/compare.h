// What the object comparison does apart from its window: the kinds it lists, the catalog
// statement of one side, the object lists, pairing by key, removing a side's own schema
// qualification from a DDL text, and the verdict on two texts.
#pragma once

#include "platform/db/serverfeature.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// One kind of the comparison's kind bar, in bar order.
struct TCompKind {
    const char *Button;
    const char *Hint;
    const char *Word;     // the kind word the catalog statement yields
    int Code;             // object-type code, also the button's image
    int OrdNo;
    std::optional<TServerFeature> Feature; // listed only where the server has it (none: always)
    bool EDBOnly;
};
const QList<TCompKind> &CompKinds();

// Whether a server of DBVer (EDB: Advanced Server) offers the kind.
bool CompKindOffered(const TCompKind &Kind, int DBVer, bool EDB);

// One side's catalog statement: the kinds of Pressed (type codes) that the server offers,
// or every kind it offers when none of those is pressed; Schema "(全て)" lists every schema.
QString BuildCompCatalogSQL(const QSet<int> &Pressed, const QString &Schema, int DBVer, bool EDB);
// The same for several schemas of one session at once (none of them "(全て)"): the rows
// tell their schema, in the order of one schema's statement within each schema.
QString BuildCompCatalogSQL(const QSet<int> &Pressed, const QStringList &Schemas, int DBVer, bool EDB);

// "(全て)": every schema of a side.
QString CompAllSchemas();

// One object of a side's list.
struct RecSelInf {
    QString strSchemaNm;
    QString strObjNm;
    QString strObjTyp;
    QString strParam;     // routines: argument type names joined by ","
    QString strResult;    // routines: the return type's name
    qint64 intOID = -1;   // routines and packages: the OID (unsigned 32 bits); -1 otherwise
    QString strTblNm;     // triggers and rules: their table
};
using ColSelInf = QList<RecSelInf>;

// The key two entries pair by: kind and name, the arguments of routines, the table of
// triggers and rules, and the schema unless the run is schema-blind. Exact texts.
QString CompPairKey(const RecSelInf &Entry, bool SchemaBlind);

// Pairs list 1 with list 2 as the comparison does, walking list 1 from its last entry:
// each entry takes the last still unpaired entry of list 2 with its key. The pairs as
// (index in list 1, index in list 2) in that walking order; Unpaired1 and Unpaired2 get
// the indices left over, in descending order.
struct TCompPairing {
    QList<std::pair<int, int>> Pairs;
    QList<int> Unpaired1;
    QList<int> Unpaired2;
};
TCompPairing PairObjectLists(const ColSelInf &List1, const ColSelInf &List2, bool SchemaBlind);

// Text with the qualifications of Schema removed: "schema." (any letter case) and the
// quoted form "\"schema\"." where they begin an identifier, never the same letters
// inside a longer name ("dev." stays in "device.").
QString StripSchema(const QString &Schema, const QString &Text);

// Whether a run is schema-blind: neither schema is "(全て)" and the two places differ.
bool IsSchemaBlind(const QString &Conn1, const QString &Schema1, const QString &Conn2, const QString &Schema2);

// The results of a pair or of an object of one side.
QString CompEqualText();      // "内容一致"
QString CompDifferText();     // "内容不一致"
QString CompOnly1Text();      // "比較先１にのみ存在"
QString CompOnly2Text();      // "比較先２にのみ存在"

// The DDL of one side of a pair: the text and whether the object's writer finished.
struct TCompDDL {
    QString Text;
    bool Written = false;
};
// The verdict on a pair: equal only when both sides were written, neither is empty and
// the texts are equal; a side that could not be written never makes a pair equal.
QString CompVerdict(const TCompDDL &Side1, const TCompDDL &Side2);

// The two supplements of a row: routines their argument and return types, triggers and
// rules their table.
std::pair<QString, QString> CompSupplements(const RecSelInf &Entry);
