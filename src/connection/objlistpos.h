// The positions of an object-list row, named once: the statements put their columns
// there, the row reader takes them from there, and the item contract that other windows
// read is derived from them.
#pragma once

#include <array>

// The sixteen columns of the all-kinds statement, in order. The single-kind statements
// put their first four columns and the columns the item contract needs (the OID, the
// table, the argument modes, the type kind) at the same positions.
enum TObjectListPos : int {
    lpKind,              // the kind word: the item's image
    lpName,              // the item's caption
    lpSchema,            // the first sub-item
    lpKindWord,          // the kind word again, shown
    lpOid,
    lpTableName,
    lpArgument,          // routines: the argument type OIDs, one per line
    lpReturnValue,
    lpOwner,
    lpComments,
    lpContractOid,       // routines, types, packages: the OID kept for other windows
    lpTypeKind,
    lpDummy,
    lpArgTblName,        // triggers, constraints, rules: the table kept for other windows
    lpDelArgument,       // routines: the argument modes, one per line
    lpContractTypeKind,  // types: pg_type.typtype kept for other windows
    lpCount
};

// The column names of the all-kinds statement, by position.
inline constexpr std::array<const char *, lpCount> AllKindsAliases{
    "OBJECT_TYPE", "OBJECT_NAME", "OBJECT_SCHEMA", "OBJECT_TYPE", "OBJECT_OID", "TABLE_NAME", "ARGUMENT",
    "RETURN_VALUE", "OWNER", "COMMENTS", "OBJECT_OID", "TYPE_KIND", "DUMMY_COL1", "ARG_TBLNAME", "DEL_ARGUMENT",
    "TYPE_KIND"};

// A row's positions from lpSchema on become the item's sub-items, one each.
constexpr int SubItemOf(TObjectListPos Pos)
{
    return Pos - lpSchema;
}

// Sub-items every layout keeps at the same index.
constexpr int siSchema = SubItemOf(lpSchema);              // all kinds
constexpr int siKind = SubItemOf(lpKindWord);              // the kind word
constexpr int siOid = SubItemOf(lpContractOid);            // procedures, functions, types, aggregates
constexpr int siTable = SubItemOf(lpArgTblName);           // triggers, constraints, rules
constexpr int siDropArgs = SubItemOf(lpDelArgument);       // procedures, functions, aggregates: the DROP argument list
constexpr int siTypeKind = SubItemOf(lpContractTypeKind);  // types: pg_type.typtype

static_assert(siSchema == 0 && siKind == 1 && siOid == 8 && siTable == 11 && siDropArgs == 12 && siTypeKind == 13,
              "other windows read the items at these sub-items");
