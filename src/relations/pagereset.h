// A source page run over the object that stands (a CREATE OR REPLACE, a type altered in
// place) instead of one made anew: what the page no longer says of the object is taken back
// first, so that the object ends as the page says, as it would have ended made anew.
#pragma once

#include "connection/carried.h"

#include <QList>
#include <QStringList>

// One thing a source page says of its object beyond its CREATE (its comment, owner, grants,
// a part's comment): the statements the page writes for it from the object as it stands,
// each followed by a line ";", and those that take it back to what a new object has.
struct TPagePart {
    QStringList Lines;
    QStringList Reset;
};

// The page's lines of Parts, one part after the other.
QStringList PagePartLines(const QList<TPagePart> &Parts);

// The parts of Object that the carried table writes for Items, one per item.
QList<TPagePart> CarriedPageParts(const TCarriedObject &Object, const TCarried &Carried, TCarriedItems Items);

// What must run before Script (the page's statements, SourcePageScript) over the object that
// stands: the Reset of every part whose Lines the page no longer holds, statement for
// statement, each statement once. A part the page still holds is what the page says already.
QStringList PageResetLines(const QList<TPagePart> &Parts, const QStringList &Script);
