// pg_dump --schema-only of a database of the test server, as text a test can compare: the
// lines that change from one run to the next (pg_dump's \restrict keys) are left out.
#pragma once

#include <QString>
#include <QStringList>

namespace testdb {

// The dump of Database, with Args added (e.g. "--schema=x"); a failed run fails the current
// test and gives a null text.
QString SchemaDump(const QString &Database, const QStringList &Args = {});

} // namespace testdb
