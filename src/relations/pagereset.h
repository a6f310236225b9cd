// A source page run over the object that stands (a CREATE OR REPLACE, a type altered in
// place) instead of one made anew: what the page no longer says of the object is taken back
// first, so that the object ends as the page says, as it would have ended made anew; what
// the object already holds as the page says is not sent again.
#pragma once

#include "connection/carried.h"
#include "connection/fobjectsql.h"

#include <QList>
#include <QStringList>

// One thing a source page says of its object beyond its CREATE (its comment, owner, a run of
// its grants, a part's comment): the statements the page writes for it from the object as it
// stands, each followed by a line ";", and those that take it back to what a new object has.
// Where one part's Reset takes back what others give (an owner taken back takes the grants
// along), Holds names what the part gives and Takes what its Reset takes back, by names the
// parts of one object share; Forgotten is what the page's own CREATE OR REPLACE drops, so its
// lines run whenever the page does.
struct TPagePart {
    QStringList Lines;
    QStringList Reset;
    QStringList Holds;
    QStringList Takes;
    bool Forgotten = false;
};

// The page's lines of Parts, one part after the other.
QStringList PagePartLines(const QList<TPagePart> &Parts);

// The parts of Object that the carried table writes for Items: one per item, the privileges
// one per run of CarriedGrantRuns.
QList<TPagePart> CarriedPageParts(const TCarriedObject &Object, const TCarried &Carried, TCarriedItems Items);

// What a page runs over the object that stands, beside its own statements: Reset, the
// statements that run first, the Reset of every part whose Lines the page no longer holds,
// statement for statement, each statement once; and Held, the page's statements that need
// not run, those of every part the page holds as it stands and no Reset takes back, each as
// often as it is held.
struct TPageRun {
    QStringList Reset;
    QStringList Held;
};
// The run of Script (the page's statements, SourcePageScript) over the object of Parts.
TPageRun PageRunOf(const QList<TPagePart> &Parts, const QStringList &Script);
// The lines of Script (statements ended by lines ";" as Rule reads them) that are not of a
// statement Run holds, by their index in Script.
QList<qsizetype> PageLinesToRun(const TPageRun &Run, const QStringList &Script, TSeparatorRule Rule);
// Script (of the runner's form) without the statements Run holds.
QStringList PageStatementsToRun(const TPageRun &Run, const QStringList &Script);
