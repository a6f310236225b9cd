// A connection window on the test server for the view and materialized-view editors:
// opening, exporting and compiling through it, with what the server holds read back.
#pragma once

#include "relations/ddlexecfixture.h"

#include "core/ktforms.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "relations/fddlexec.h"
#include "schemaobj/schemaobj.h"

#include <QBuffer>
#include <QTimer>

#include <functional>

class ViewEditorTest : public DDLExecTest {
protected:
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterSchemaObjectEditors();
    }
    template <class T>
    T *open(int type, const QString &schema, const QString &name, TOpenMode mode = omDefine)
    {
        return qobject_cast<T *>(conn->OpenObject(type, schema, name, mode, false, 0, -1, QString()));
    }
    // The DDL the object list's script output writes (UTF-16 into memory).
    QString exported(int type, const QString &schema, const QString &name, const QString &newSchema = QString(),
                     const QString &newName = QString())
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(type, schema, name, buffer, newSchema, newName, -1, QString());
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // A compile whose script stops in the execution window: the window is closed as soon
    // as it shows the failure (giving up the rest of the run), after AtFailure has seen it.
    // Returns its log.
    QString compileFailing(TktForm *e, const std::function<void(TfrmDDLExec *)> &AtFailure = {})
    {
        QString log;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Closed once the run has ended: a close while it still rolls back is not taken.
            if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && !w->Running() && TfrmDDLExec::ErrorCount() > 0) {
                poll.stop();
                if (AtFailure)
                    AtFailure(w);
                log = w->txtLog->GetText();
                if (!w->EndProc())
                    sink.answerWith(IDYES);
                w->close();
            }
        });
        poll.start();
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
        return log;
    }
    static QString relation(const QString &schema, const QString &name)
    {
        return QuoteLiteral(QuoteIdent(schema, true) + QStringLiteral(".") + QuoteIdent(name, true)) + QStringLiteral("::regclass");
    }
    // What the server holds of a view or materialized view beyond its name: definition,
    // owner, options, population, privileges, indexes and comments.
    static QString held(const QString &schema, const QString &name)
    {
        const QString rel = relation(schema, name);
        return db->scalar(QStringLiteral(
                              "SELECT pg_get_viewdef(c.oid) || ' | ' || c.relowner::regrole::text || ' | ' || coalesce(array_to_string(c.reloptions, ','), '-') "
                              "|| ' | ' || c.relispopulated::text || ' | ' || coalesce(c.relacl::text, '-') || ' | ' || "
                              "coalesce((SELECT string_agg(x, '; ' ORDER BY x) FROM (SELECT regexp_replace(pg_get_indexdef(i.indexrelid), "
                              "' ON .* USING', ' USING') || coalesce(' /' || obj_description(i.indexrelid, 'pg_class'), '') AS x "
                              "FROM pg_index i WHERE i.indrelid = c.oid) q), '-') || ' | ' || coalesce(obj_description(c.oid, 'pg_class'), '-') "
                              "|| ' | ' || coalesce((SELECT string_agg(a.attname || '=' || d.description, ',' ORDER BY a.attnum) "
                              "FROM pg_attribute a JOIN pg_description d ON d.objoid = c.oid AND d.objsubid = a.attnum "
                              "WHERE a.attrelid = c.oid), '-') FROM pg_class c WHERE c.oid = ")
                          + rel);
    }
};
