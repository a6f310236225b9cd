// The statement that drops one object of the object list.
#pragma once

#include "core/ktconst.h"

#include <QString>

// Schema and Name name the object, Table the table of a trigger, constraint or rule and
// Args the DROP argument list of a routine or aggregate. Cascade adds " CASCADE" to the
// kinds that take it. Procedures carry their arguments from server version 11 on (and
// never on Advanced Server before it). Empty for a kind the list does not drop. The list
// shows foreign tables among the tables; the server drops one only as a foreign table.
QString DropStatement(TObjType Code, const QString &Schema, const QString &Name, const QString &Table,
                      const QString &Args, bool Cascade, int DBVer, bool ForeignTable = false);
// Whether a kind may be dropped with CASCADE (the confirmation then offers the box).
bool DropOffersCascade(TObjType Code);
