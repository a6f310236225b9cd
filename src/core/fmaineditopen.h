// The definition lookup of the frame's edit command actEditOpen: one catalog query that
// finds every object of a name, each row then opened by the connection window.
#pragma once

#include <QString>

// The lookup statement for a server version and kind: one SELECT per object kind the
// server has (SchemaNm, ObjTyp, ObjNo, ObjNm, OID, TblNm), joined by UNION ALL, with the
// parameters :OBJNM (the name) and :OWNER (the schema).
QString DefinitionLookupSQL(int DBVer, bool IsEDB);
