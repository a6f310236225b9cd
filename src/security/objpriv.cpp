// Object privileges of one role: the query, the lines and their revoke.
#include "security/objpriv.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "controls/listkeys.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "security/aclsql.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The escape makes the underscore literal, so pg_catalog is dropped while a schema named pgdata
// stays; a bare LIKE 'pg_%' would drop both. Each branch must alias pg_namespace as na.
const QString NotSystem = u" AND NOT(na.nspname LIKE 'pg#_%' escape '#') AND na.nspname <> 'information_schema'"_s;
// Grantee 0 is PUBLIC, so privileges the role has only through PUBLIC are not listed.
const QString ForRole = u" AND e.grantee <> 0 AND e.grantee_name = :UNAME"_s;
// Item data slot with 1 or 0 for the grant option; Lines() reads it back, so the state does not
// hang on the red colour.
constexpr int GrantableRole = Qt::UserRole;

} // namespace

// Builds one SELECT per object kind and joins them with UNION ALL. Every branch must give the same
// six columns in the same order, because Fill() reads them by position and the final ORDER BY
// sorts by number.
QString RoleObjectPrivilegesSQL(int DBVer, bool Edb)
{
    // %1 takes the name column and %2 the argument types. Each branch puts its kind word in front,
    // and kinds without arguments pass a typed NULL.
    const QString columns = u", na.nspname, %1, e.privilege_type, e.is_grantable, %2 AS args"_s;
    QStringList branches;
    branches << u"SELECT 'TABLE' AS cls"_s + columns.arg(u"cl.relname"_s, u"NULL::text"_s)
                    + u" FROM pg_class cl JOIN pg_namespace na ON cl.relnamespace = na.oid"_s
                    + AclExplodeJoin(u"cl.relacl"_s, 'r', u"cl.relowner"_s)
                    + u" WHERE cl.relkind IN ('r', 'p', 'f', 'v', 'm')"_s + ForRole + NotSystem;
    // Advanced Server before 11 has no prokind either: its procedures (protype '1') come
    // in a branch of their own below.
    const QString kind = ServerHas(TServerFeature::ProcedureKind, DBVer)
        ? u"CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END"_s
        : u"'FUNCTION'"_s;
    // Stays empty on plain PostgreSQL, which has no protype column. The package test keeps out
    // routines whose namespace is a package.
    QString edbRoutine;
    if (Edb)
        edbRoutine = u" AND pr.protype = '0' AND pr.pronamespace NOT IN (SELECT oid FROM "_s + GetPackageSelect(DBVer)
            + u")"_s;
    // The argument types tell overloads apart and later become part of the REVOKE target. WHERE
    // true is there because the filters that follow all begin with AND.
    branches << u"SELECT "_s + kind + columns.arg(u"pr.proname"_s, u"oidvectortypes(pr.proargtypes)"_s)
                    + u" FROM pg_proc pr JOIN pg_namespace na ON pr.pronamespace = na.oid"_s
                    + AclExplodeJoin(u"pr.proacl"_s, 'f', u"pr.proowner"_s) + u" WHERE true"_s + ForRole + NotSystem
                    + edbRoutine;
    // Sequences are pg_class rows too, but the kind word and the letter given to AclExplodeJoin
    // differ from those of relations.
    branches << u"SELECT 'SEQUENCE'"_s + columns.arg(u"cl.relname"_s, u"NULL::text"_s)
                    + u" FROM pg_class cl JOIN pg_namespace na ON cl.relnamespace = na.oid"_s
                    + AclExplodeJoin(u"cl.relacl"_s, 's', u"cl.relowner"_s) + u" WHERE cl.relkind = 'S'"_s + ForRole
                    + NotSystem;
    // The LEFT JOIN keeps enums, ranges and base types, which have no pg_class row. Row types of
    // ordinary tables fall out, since their relkind is not 'c'.
    if (ServerHas(TServerFeature::TypePrivileges, DBVer))
        branches << u"SELECT 'TYPE'"_s + columns.arg(u"ty.typname"_s, u"NULL::text"_s)
                        + u" FROM pg_type ty JOIN pg_namespace na ON ty.typnamespace = na.oid"
                          " LEFT JOIN pg_class cl ON ty.typrelid = cl.oid"_s
                        + AclExplodeJoin(u"ty.typacl"_s, 'T', u"ty.typowner"_s)
                        + u" WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r'"
                          " OR ( ty.typtype = 'b' AND ty.typcategory NOT IN"
                          "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) )"_s
                        + ForRole + NotSystem;
    if (Edb) {
        branches << u"SELECT 'PROCEDURE'"_s + columns.arg(u"pr.proname"_s, u"oidvectortypes(pr.proargtypes)"_s)
                        + u" FROM pg_proc pr JOIN pg_namespace na ON pr.pronamespace = na.oid"_s
                        + AclExplodeJoin(u"pr.proacl"_s, 'f', u"pr.proowner"_s) + u" WHERE pr.protype = '1'"_s
                        + ForRole + NotSystem + u" AND pr.pronamespace NOT IN (SELECT oid FROM "_s
                        + GetPackageSelect(DBVer) + u")"_s;
        branches << u"SELECT 'PACKAGE'"_s + columns.arg(u"pkg.pkgname"_s, u"NULL::text"_s) + u" FROM "_s
                        + GetPackageSelect(DBVer) + u" pkg JOIN pg_namespace na ON pkg.pkgnamespace = na.oid"_s
                        + AclExplodeJoin(u"pkg.pkgacl"_s, 'f', u"pkg.pkgowner"_s) + u" WHERE true"_s + ForRole
                        + NotSystem;
    }
    // Sorts by schema, name, arguments, kind and privilege. Rows that differ only in grantor
    // therefore come out next to each other, which Fill() needs to merge them.
    return u"SELECT cls, nspname, relname, privilege_type, is_grantable, args FROM ( "_s + branches.join(u" UNION ALL "_s)
        + u" ) acl_tbl ORDER BY 2, 3, 6, 1, 4"_s;
}

// The result is both the visible label and the target of the REVOKE, hence the quoting. FUNCTION,
// s, f and "integer, text" give FUNCTION s.f(integer, text); a routine without arguments still
// gets its empty parentheses.
QString ObjPrivObjectText(const QString &Kind, const QString &Schema, const QString &Name, const QString &Args)
{
    QString text = Kind + u" "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Name);
    if (Kind == u"FUNCTION"_s || Kind == u"PROCEDURE"_s)
        text += u"("_s + Args + u")"_s;
    return text;
}

// LineText goes in as it stands, so it must already be quoted, as the lines Fill() makes are.
// "SELECT ON TABLE s.t" for role r with Cascade gives REVOKE SELECT ON TABLE s.t FROM r CASCADE.
// Without CASCADE the server refuses when others hold the privilege through this role's grant
// option.
QString ObjPrivRevoke(const QString &LineText, const QString &Role, bool Cascade)
{
    return u"REVOKE "_s + LineText + u" FROM "_s + QuoteCatalogName(Role) + (Cascade ? u" CASCADE"_s : QString());
}

// The widgets belong to Parent and the query to QueryOwner. The callbacks are set after
// construction; Owner and CanRevoke may stay empty, but RoleName is called unchecked once Owner
// gives a window.
TObjPrivPane::TObjPrivPane(QWidget *Parent, QObject *QueryOwner) : QObject(Parent)
{
    lstObj = new TktListBox(Parent);
    lstObj->setObjectName(u"lstObj"_s);
    lstObj->setSelectionMode(QAbstractItemView::ExtendedSelection);
    popObj = new QMenu(Parent);
    popObj->setObjectName(u"popObj"_s);
    popRevoke = popObj->addAction(u"取消(&R)"_s);
    popRevoke->setObjectName(u"popRevoke"_s);
    qryUserObj = new TDBQuery(QueryOwner);
    qryUserObj->setObjectName(u"qryUserObj"_s);
    // Without this policy Qt does not emit customContextMenuRequested.
    lstObj->setContextMenuPolicy(Qt::CustomContextMenu);
    // CanRevoke is asked at each opening, so the item follows the current state; an unset callback
    // counts as allowed. The position is relative to the viewport, not to the list's frame.
    connect(lstObj, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popRevoke->setEnabled(!CanRevoke || CanRevoke());
        popObj->popup(lstObj->viewport()->mapToGlobal(pos));
    });
    connect(popRevoke, &QAction::triggered, this, &TObjPrivPane::RevokeSelected);
    // The Delete key revokes, as the pop-up item does.
    FollowListKeys(lstObj, {}, [this] { RevokeSelected(); });
}

void TObjPrivPane::addLine(const TObjPrivLine &Line)
{
    // Passing the list to the constructor appends the item and gives the list ownership of it.
    auto *item = new QListWidgetItem(Line.Text, lstObj);
    item->setData(GrantableRole, Line.Grantable ? 1 : 0);
    if (Line.Grantable)
        item->setForeground(Qt::red);
}

// Without a connection window the list is left as it was.
void TObjPrivPane::Fill()
{
    TfrmObject *owner = Owner ? Owner() : nullptr;
    if (!owner)
        return;
    // Closes the query on every way out, including an exception from Open() or from reading a row.
    const auto close = qScopeGuard([this] { qryUserObj->Close(); });
    qryUserObj->Close();
    qryUserObj->SetConnection(&owner->dbsMain);
    qryUserObj->SetSQL(RoleObjectPrivilegesSQL(owner->DBVer, owner->g_bPostgresPlus));
    qryUserObj->ParamByName(u"UNAME"_s).SetAsString(RoleName());
    qryUserObj->Open();
    // Cleared only after Open() has succeeded, so a failing query leaves the former lines in
    // place.
    lstObj->clear();
    QString last;
    for (; !qryUserObj->Eof(); qryUserObj->Next()) {
        const QString text = qryUserObj->Fields(3)->AsString() + u" ON "_s
            + ObjPrivObjectText(qryUserObj->Fields(0)->AsString(), qryUserObj->Fields(1)->AsString(),
                                qryUserObj->Fields(2)->AsString(), qryUserObj->Fields(5)->AsString());
        const bool grantable = qryUserObj->Fields(4)->AsBoolean();
        // One line per privilege, whichever roles granted it; the grant option of any counts.
        if (text == last && lstObj->count() > 0) {
            // A repeated row can only switch the grant option on. SELECT ON TABLE s.t from two
            // grantors, first without and then with the option, ends as one red line; the reverse
            // order gives the same.
            QListWidgetItem *item = lstObj->item(lstObj->count() - 1);
            if (grantable) {
                item->setData(GrantableRole, 1);
                item->setForeground(Qt::red);
            }
            continue;
        }
        addLine({text, grantable});
        last = text;
    }
}

QList<TObjPrivLine> TObjPrivPane::Lines() const
{
    QList<TObjPrivLine> lines;
    for (int i = 0; i < lstObj->count(); ++i)
        lines << TObjPrivLine{lstObj->item(i)->text(), lstObj->item(i)->data(GrantableRole).toInt() != 0};
    return lines;
}

bool AskRevokeObjectPrivileges(bool &Cascade)
{
    // Reset first so that a value left over from the caller cannot carry into the answer.
    Cascade = false;
    return ShowCheckMessageBox(u"オブジェクト権限を取り消しますか？"_s, MB_YESNO | MB_ICONQUESTION,
                               {{u"CASCADE オプション"_s, &Cascade}})
        == IDYES;
}

void TObjPrivPane::RevokeSelected()
{
    // Asked again here because the Delete key comes in without passing the menu item's enabled
    // state.
    if (CanRevoke && !CanRevoke())
        return;
    // The texts are copied out because Fill() destroys the items later on.
    QStringList texts;
    for (int i = 0; i < lstObj->count(); ++i)
        if (lstObj->item(i)->isSelected())
            texts << lstObj->item(i)->text();
    TfrmObject *owner = Owner ? Owner() : nullptr;
    if (texts.isEmpty() || !owner)
        return;
    bool cascade = false;
    if (!AskRevokeObjectPrivileges(cascade))
        return;
    bool ok = true;
    // The try encloses the whole loop, so the first failing statement ends the run and the
    // remaining lines are not sent.
    try {
        for (const QString &text : texts)
            owner->ExecuteSQL(ObjPrivRevoke(text, RoleName(), cascade));
    } catch (const std::exception &e) {
        ok = false;
        ShowException(e);
    }
    if (ok)
        ShowMessageBox(u"権限を取り消しました。"_s, MB_OK | MB_ICONINFORMATION);
    // Read again even after a failure, since earlier statements of the loop may have gone through.
    // Fill() passes its errors on, so they are caught here.
    try {
        Fill();
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

