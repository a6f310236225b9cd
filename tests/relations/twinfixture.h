// The object editors driven over the look-alike names of twins.h: a connection window on
// the test server, a schema "w" made afresh for each row of names with a table "victim"
// beside the objects, the catalog fingerprint before and after an action, the DDL preview
// answered while the statements sent are traced, and the script output of an editor.
#pragma once

#include "relations/ddlexecfixture.h"
#include "support/scopedvalue.h"
#include "support/twins.h"

#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/textcodec.h"
#include "relations/ddlscript.h"
#include "relations/fddlprev.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QTimer>

#include <functional>
#include <memory>

class TwinEditorTest : public DDLExecTest {
public:
    // A name written for the fixture's own SQL: always in double quotes, whatever it holds.
    static QString sq(const QString &Name)
    {
        QString inner = Name;
        inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + inner + QLatin1Char('"');
    }

protected:
    void SetUp() override
    {
        DDLExecTest::SetUp();
        m_lower = std::make_unique<testsupport::ScopedValue<bool>>(Option.UseLowerName, false);
        m_showDDL = std::make_unique<testsupport::ScopedValue<bool>>(Option.ShowDDL, false);
    }
    void TearDown() override
    {
        closeEditors();
        conn->dbsMain.SetTraceEnabled(false);
        db->exec(QStringLiteral("DROP SCHEMA IF EXISTS w CASCADE"));
        for (const QString &role : std::as_const(m_roles))
            if (db->scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ") + QuoteLiteral(role)) == QLatin1String("1"))
                db->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(sq(role)));
        m_showDDL.reset();
        m_lower.reset();
        DDLExecTest::TearDown();
    }

    // The schema w with the table victim, then Sql.
    static void makeSchema(const QString &Sql)
    {
        ASSERT_TRUE(db->exec(QStringLiteral("DROP SCHEMA IF EXISTS w CASCADE; CREATE SCHEMA w; "
                                            "CREATE TABLE w.victim (id int); ")
                             + Sql));
    }
    // Name with Mark inside it, after a leading quote; a long name loses its middle (the
    // server keeps 63 bytes), so that twins stay apart.
    static QString marked(const QString &Name, const QString &Mark)
    {
        const QString head = Name.startsWith(QLatin1Char('"')) ? QLatin1Char('"') + Mark : Mark;
        const QString rest = Name.startsWith(QLatin1Char('"')) ? Name.mid(1) : Name;
        return head + rest.right(63 - head.size());
    }
    // A role of the server for Name: roles belong to the whole server, which other test
    // programs use at the same time, so each gets this program's mark inside it (a name in
    // quotes keeps them at its ends). It is dropped at the end of the test.
    QString role(const QString &Name, const QString &Mark)
    {
        const QString made = marked(Name, Mark);
        if (!m_roles.contains(made)) {
            m_roles << made;
            m_ownServerNames << db->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(QuoteLiteral(made)));
            db->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1").arg(sq(made)));
        }
        return made;
    }
    // A role the test made some other way, dropped at its end.
    void dropRoleAtEnd(const QString &Name)
    {
        m_roles << Name;
        ownServerName(Name);
    }
    // A name of the server's (a role or a tablespace) the test makes itself: its changes
    // count, those of other programs' do not.
    void ownServerName(const QString &Name)
    {
        m_ownServerNames << db->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(QuoteLiteral(Name)));
    }
    // "w.name" as the fingerprint's keys write it (the server's quote_ident).
    static QString path(const QString &Schema, const QString &Name)
    {
        return db->scalar(QStringLiteral("SELECT quote_ident(%1) || '.' || quote_ident(%2)")
                              .arg(QuoteLiteral(Schema), QuoteLiteral(Name)));
    }
    static QString path(const QString &Name) { return path(QStringLiteral("w"), Name); }
    static testdb::CatalogSnapshot snapshot() { return testdb::catalogSnapshot(*db); }

    // Whether Key ("kind w.name...") belongs to the object at Path: the object itself or a
    // part named under it (its columns, constraints, triggers, arguments).
    static bool belongsTo(const QString &Key, const QString &Path)
    {
        const QString named = Key.mid(Key.indexOf(QLatin1Char(' ')) + 1);
        return named == Path || named.startsWith(Path + QLatin1Char('.')) || named.startsWith(Path + QLatin1Char('('));
    }
    // Since Before, the catalog changed, and only in objects at Paths. With ReplacedOnly
    // nothing came or went: the objects are there again under their names.
    void expectOnly(const testdb::CatalogSnapshot &Before, const QStringList &Paths, const QString &What,
                    bool ReplacedOnly = false) const
    {
        QStringList changes = testdb::catalogChanges(Before, snapshot());
        changes.removeIf([this](const QString &Change) {
            const QString key = Change.mid(2);
            const bool serverWide = key.startsWith(QLatin1String("role ")) || key.startsWith(QLatin1String("tablespace "));
            return serverWide && !m_ownServerNames.contains(key.mid(key.indexOf(QLatin1Char(' ')) + 1));
        });
        EXPECT_FALSE(changes.isEmpty()) << What.toStdString() << ": nothing changed";
        for (const QString &change : changes) {
            const QString key = change.mid(2);
            const bool own = std::any_of(Paths.cbegin(), Paths.cend(),
                                         [&key](const QString &p) { return belongsTo(key, p); });
            EXPECT_TRUE(own) << What.toStdString() << ": " << change.toStdString();
            if (ReplacedOnly) {
                EXPECT_TRUE(change.startsWith(QLatin1String("~ "))) << What.toStdString() << ": " << change.toStdString();
            }
        }
    }

    // The next questions answered Yes (a drop's question, with its check boxes as shown).
    void answerYes(int Count = 1)
    {
        for (int i = 0; i < Count; ++i)
            sink.answerWith(IDYES);
    }
    void pressDelete(TfrmObjectEditor *Editor)
    {
        ASSERT_TRUE(Editor->actDelete->isEnabled());
        answerYes();
        Editor->actDelete->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void closeEditors()
    {
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<TktForm *>(child)) {
                e->SetModified(false);
                e->Release();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The compile of Editor with the DDL preview shown and started: the text it showed
    // and the statements the main session was sent meanwhile.
    struct TCompiled {
        QString Shown;
        QStringList Sent;
        QString FailedLog;  // the execution window's log when a statement failed
    };
    TCompiled compileWithPreview(TfrmObjectEditor *Editor)
    {
        const testsupport::ScopedValue<bool> show(Option.ShowDDL, true);
        TCompiled result;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *preview = qobject_cast<TfrmDDLPreview *>(QApplication::activeModalWidget())) {
                result.Shown = preview->txtLog->GetText();
                preview->btnOKClick();
            }
            // A statement that failed keeps the execution window open until it is closed.
            if (TfrmDDLExec *run = TfrmDDLExec::Current(); run && TfrmDDLExec::ErrorCount() > 0) {
                result.FailedLog = run->txtLog->GetText();
                run->close();
            }
        });
        poll.start();
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        Editor->Compile(nullptr);
        TfrmDDLExec::WaitProc();
        conn->dbsMain.SetTraceEnabled(false);
        result.Sent = conn->dbsMain.TraceTexts();
        return result;
    }
    // Every statement of the shown script was sent as it was shown, in its order.
    static void expectSentAsShown(const TCompiled &Compiled, const QString &What)
    {
        EXPECT_TRUE(Compiled.FailedLog.isEmpty()) << What.toStdString() << ": " << Compiled.FailedLog.toStdString();
        const QStringList lines = TextToLines(Compiled.Shown);
        QStringList shown;
        for (qsizetype pos = 0; pos < lines.size();) {
            const QString statement = TakeScriptStatement(lines, pos).trimmed();
            if (!statement.isEmpty())
                shown << statement;
        }
        EXPECT_FALSE(shown.isEmpty()) << What.toStdString() << ": no preview";
        qsizetype at = 0;
        for (const QString &statement : std::as_const(shown)) {
            while (at < Compiled.Sent.size() && Compiled.Sent.at(at).trimmed() != statement)
                ++at;
            EXPECT_LT(at, Compiled.Sent.size()) << What.toStdString() << ": not sent as shown: "
                                                 << statement.toStdString() << "\nsent:\n"
                                                 << Compiled.Sent.join(QLatin1Char('\n')).toStdString();
            ++at;
        }
    }

    // The DDL the connection window writes through the object's editor.
    QString exported(int Kind, const QString &Schema, const QString &Name, qint64 Oid = -1,
                     const QString &Table = QString())
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(Kind, Schema, Name, buffer, QString(), QString(), Oid, Table);
        return DecodeText(buffer.data(), TTextEncoding::UTF16LE);
    }
    // Drop, then the exported script run again, with standard_conforming_strings as given:
    // the object comes back under its own name, and nothing else changes.
    void expectScriptReplays(const QString &Script, const QString &Drop, const QStringList &Paths, const QString &What)
    {
        for (const char *conforming : {"on", "off"}) {
            const testdb::CatalogSnapshot before = snapshot();
            ASSERT_TRUE(db->exec(QStringLiteral("SET standard_conforming_strings = %1; %2; %3")
                                     .arg(QLatin1String(conforming), Drop, Script)))
                << What.toStdString() << "\n"
                << Script.toStdString();
            expectOnly(before, Paths, What + QStringLiteral(" replayed, standard_conforming_strings ")
                                          + QLatin1String(conforming), true);
        }
    }
    static qint64 oidOf(const QString &Sql) { return db->scalar(Sql).toLongLong(); }

private:
    std::unique_ptr<testsupport::ScopedValue<bool>> m_lower;
    std::unique_ptr<testsupport::ScopedValue<bool>> m_showDDL;
    QStringList m_roles;
    QStringList m_ownServerNames;
};
