// The formatter's check of its own result. It reads both texts with a scanner of its own,
// written apart from the one the formatter lays out with (dbsqllex.h), so that a misreading
// there is caught here instead of being blessed by the same mistake.
#pragma once

#include <QString>

// Empty when `After` differs from `Before` only in the whitespace between tokens and the
// ASCII letter case of names: every literal, quoted name, dollar-quoted body, comment,
// number, parameter, operator and punctuation mark of `Before` stands in `After`, byte
// for byte, in the same order, and nothing else does. Otherwise where the first
// difference lies in `Before`: its line (from 1) and the token found there, e.g.
// "3 行目の「U&'\0041'」".
QString SQLFormatChange(const QString &Before, const QString &After);
