// The names of the object-type codes, as catalog views and user commands write them.
#include "core/ktconst.h"

#include <QString>

namespace {

// Maps object-type codes to names and back by a linear search of one table, where the first match
// wins. Both directions read the same entries, so a kind added to the table is known to both at
// once.
struct ObjTypeName {
    TObjType code;
    const char *name;
};

constexpr ObjTypeName ObjTypeNames[] = {
    {otUser, "USER"},
    {otTable, "TABLE"},
    {otIndex, "INDEX"},
    {otView, "VIEW"},
    {otJavaSource, "JAVA SOURCE"},
    {otJavaClass, "JAVA CLASS"},
    {otJavaResource, "JAVA RESOURCE"},
    {otProcedure, "PROCEDURE"},
    {otFunction, "FUNCTION"},
    {otPackage, "PACKAGE"},
    {otPackageBody, "PACKAGE BODY"},
    {otType, "TYPE"},
    {otTypeBody, "TYPE BODY"},
    {otTrigger, "TRIGGER"},
    {otSequence, "SEQUENCE"},
    {otCluster, "CLUSTER"},
    {otSynonym, "SYNONYM"},
    {otMView, "MATERIALIZED VIEW"},
    {otMViewLog, "MATERIALIZED VIEW LOG"},
    {otRefreshGroup, "REFRESH GROUP"},
    {otDBLink, "DATABASE LINK"},
    {otLibrary, "LIBRARY"},
    {otConstraint, "CONSTRAINT"},
    {otProfile, "PROFILE"},
    {otRole, "ROLE"},
    {otTablespace, "TABLESPACE"},
    {otRollbackSegment, "ROLLBACK SEGMENT"},
    {otDirectory, "DIRECTORY"},
    {otTablePartition, "TABLE PARTITION"},
    {otIndexPartition, "INDEX PARTITION"},
    {otRule, "RULE"},
    {otAggregate, "AGGREGATE"},
};

} // namespace

TObjType ObjTypeFromName(const QString &name)
{
    // The table's names are in capitals, so "materialized view" is folded first and then finds
    // otMView; blanks are not trimmed.
    const QString upper = name.toUpper();
    for (const ObjTypeName &entry : ObjTypeNames)
        if (upper == QLatin1String(entry.name))
            return entry.code;
    return otUnknown;
}

// Code 3 (otOwnUser) becomes 2 and yields "USER", which ObjTypeFromName turns back into otUser, so
// that code does not survive a round trip.
QString GetObjTypeName(TObjType code)
{
    // The connected user's own entry shares the name of every other login role.
    if (code == otOwnUser)
        code = otUser;
    for (const ObjTypeName &entry : ObjTypeNames)
        if (entry.code == code)
            return QLatin1String(entry.name);
    // Codes without an entry, such as otSchema or otPolicy, end here with an empty string.
    return {};
}
