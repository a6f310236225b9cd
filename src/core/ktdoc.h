// The program's XML settings documents (user commands, report definitions): a root
// element KTDOC with its version, and one child element of the document's kind.
#pragma once

#include <QDomElement>
#include <QString>

// The first child element named Child of a KTDOC document of version 2 or lower, or a
// null element. A missing or non-numeric version reads as MissingVersion. Reason, when
// given, receives why a null element came back.
QDomElement KtDocElement(const QString &FileName, const QString &Child, double MissingVersion,
                         QString *Reason = nullptr);
