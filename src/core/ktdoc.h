// The program's XML settings documents (user commands, report definitions): a root
// element KTDOC with its version, and one child element of the document's kind.
#pragma once

#include <QDomElement>
#include <QString>

#include <QStringList>

// Why KtDocElement found no element.
enum class TKtDocFailure { None, Unreadable, NotXml, NotKtDoc, Version, NoElement };

// The first child element named Child of a KTDOC document of version 2 or lower, or a
// null element. A missing or non-numeric version reads as MissingVersion. Reason and
// Failure, when given, receive why a null element came back.
QDomElement KtDocElement(const QString &FileName, const QString &Child, double MissingVersion,
                         QString *Reason = nullptr, TKtDocFailure *Failure = nullptr);

// The base names of the visible files of Folder with extension Ext, in locale order
// without regard to case.
QStringList KtDocFileNames(const QString &Folder, const QString &Ext);
