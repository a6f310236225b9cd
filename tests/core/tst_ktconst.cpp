// Object-type codes and their names.
#include "core/ktconst.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Names are looked up without regard to case, so "TABLE" and "table" must both give 45. Code 71 is
// absent from the run 45 to 74 and is tried in the next test.
TEST(ObjTypeNames, EveryNamedCodeBothWays)
{
    const struct {
        TObjType code;
        const char *name;
    } table[] = {
        {2, "USER"}, {45, "TABLE"}, {46, "INDEX"}, {47, "VIEW"}, {48, "JAVA SOURCE"},
        {49, "JAVA CLASS"}, {50, "JAVA RESOURCE"}, {51, "PROCEDURE"}, {52, "FUNCTION"},
        {53, "PACKAGE"}, {54, "PACKAGE BODY"}, {55, "TYPE"}, {56, "TYPE BODY"}, {57, "TRIGGER"},
        {58, "SEQUENCE"}, {59, "CLUSTER"}, {60, "SYNONYM"}, {61, "MATERIALIZED VIEW"},
        {62, "MATERIALIZED VIEW LOG"}, {63, "REFRESH GROUP"}, {64, "DATABASE LINK"},
        {65, "LIBRARY"}, {66, "CONSTRAINT"}, {67, "PROFILE"}, {68, "ROLE"}, {69, "TABLESPACE"},
        {70, "ROLLBACK SEGMENT"}, {72, "DIRECTORY"}, {73, "TABLE PARTITION"},
        {74, "INDEX PARTITION"}, {127, "RULE"}, {128, "AGGREGATE"},
    };
    // The checks do not stop the loop on a mismatch, so one run reports each wrong entry, labelled
    // by its code or name.
    for (const auto &entry : table) {
        const QString name = QString::fromLatin1(entry.name);
        EXPECT_EQ(GetObjTypeName(entry.code), name) << entry.code;
        EXPECT_EQ(ObjTypeFromName(name), entry.code) << entry.name;
        EXPECT_EQ(ObjTypeFromName(name.toLower()), entry.code) << entry.name;
    }
}

TEST(ObjTypeNames, OutsideTheTable)
{
    // Only whole names match: the trailing blank in "TABLE " is enough to give otUnknown, so
    // callers must trim first.
    const struct {
        const char *name;
        TObjType code;
    } byName[] = {
        {"materialized view", otMView}, {"Materialized View", otMView}, {"Policy", otUnknown},
        {"SCHEMA", otUnknown}, {"", otUnknown}, {"TABLE ", otUnknown},
    };
    for (const auto &c : byName)
        EXPECT_EQ(ObjTypeFromName(QString::fromLatin1(c.name)), c.code) << c.name;

    // Code 3 shares the name "USER" with code 2, but the name leads back to 2, so the round trip
    // does not hold for 3. The other codes include the edges of the named runs: 71 lies between 70
    // and 72, while 126 and 129 enclose 127 and 128.
    const struct {
        TObjType code;
        const char *name;
    } byCode[] = {
        {3, "USER"}, {4, ""}, {126, ""}, {129, ""}, {71, ""}, {255, ""}, {0, ""}, {-1, ""},
    };
    for (const auto &c : byCode)
        EXPECT_EQ(GetObjTypeName(c.code), QString::fromLatin1(c.name)) << c.code;
}

} // namespace
