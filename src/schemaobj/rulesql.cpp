// The rule editor's statements and the reading of the server's rule text.
#include "schemaobj/rulesql.h"

#include "connection/carried.h"
#include "core/ktsub.h"

using namespace Qt::StringLiterals;

namespace {

struct TWordAt {
    qsizetype Start = -1;
    qsizetype End = -1;
};

// From the opening quote at I: the index of its closing quote (a doubled quote is one
// quote inside the same name or literal), or the text's end.
qsizetype skipQuoted(const QString &Text, qsizetype I)
{
    const QChar quote = Text.at(I);
    for (++I; I < Text.size(); ++I) {
        if (Text.at(I) != quote)
            continue;
        if (I + 1 < Text.size() && Text.at(I + 1) == quote) {
            ++I;
            continue;
        }
        break;
    }
    return I;
}

// The first word Word standing alone (blanks or the text's ends around it) outside
// parentheses, quoted names and literals, from From on.
TWordAt findWord(const QString &Text, const QString &Word, qsizetype From)
{
    int depth = 0;
    for (qsizetype i = From; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(Text, i);
            continue;
        }
        if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
            continue;
        }
        if (depth != 0 || (i > 0 && !Text.at(i - 1).isSpace()) || Text.mid(i, Word.size()) != Word)
            continue;
        const qsizetype end = i + Word.size();
        if (end < Text.size() && !Text.at(end).isSpace())
            continue;
        return {i, end};
    }
    return {};
}

// The text without one pair of parentheses that encloses all of it; "(a) AND (b)" keeps
// its own, whose first closes before the end.
QString withoutEnclosingParens(const QString &Text)
{
    const QString t = Text.trimmed();
    if (!t.startsWith(u'(') || !t.endsWith(u')'))
        return t;
    int depth = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'\'' || c == u'"')
            i = skipQuoted(t, i);
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i == t.size() - 1 ? t.mid(1, t.size() - 2).trimmed() : t;
    }
    return t;
}

} // namespace

QString RuleDefinitionSQL()
{
    return u" SELECT re.oid, re.rulename, re.ev_type, re.is_instead, CASE re.ev_type WHEN '1' THEN 'SELECT' WHEN"
           " '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT' WHEN '4' THEN 'DELETE' END ev_typename, CASE re.is_instead"
           " WHEN TRUE THEN 'INSTEAD' ELSE 'ALSO' END ev_actname, COALESCE (ru.definition, v.definition) AS"
           " definition, obj_description(re.oid, 'pg_rewrite'), re.ev_enabled::text FROM pg_rewrite re LEFT JOIN pg_class c ON re.ev_class = c.oid LEFT JOIN pg_namespace ns ON"
           " c.relnamespace = ns.oid LEFT OUTER JOIN pg_rules ru ON  ru.schemaname = ns.nspname AND ru.tablename ="
           " c.relname AND ru.rulename = re.rulename LEFT JOIN pg_views v ON  v.schemaname = ns.nspname AND"
           " v.viewname = c.relname WHERE 0 = 0 AND ns.nspname = :SCHEMA AND c.relname = :TABLE AND re.rulename ="
           " :RULE"_s;
}

QString RulesAheadSQL()
{
    // pg_rules leaves a view's SELECT rule out and pg_views holds plain views only: the
    // definition is what those two views would give. The tables are also matched as names,
    // so that the catalog's name index finds them.
    return u"SELECT re.oid, re.rulename, re.ev_type, re.is_instead, CASE re.ev_type WHEN '1' THEN 'SELECT' WHEN"
           " '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT' WHEN '4' THEN 'DELETE' END ev_typename, CASE re.is_instead"
           " WHEN TRUE THEN 'INSTEAD' ELSE 'ALSO' END ev_actname, COALESCE(CASE WHEN re.rulename <> '_RETURN'"
           " THEN pg_get_ruledef(re.oid) END, CASE WHEN c.relkind = 'v' THEN pg_get_viewdef(c.oid) END) AS"
           " definition, obj_description(re.oid, 'pg_rewrite'), re.ev_enabled::text, c.relname::text FROM pg_rewrite re JOIN pg_class c ON re.ev_class = c.oid JOIN"
           " pg_namespace ns ON c.relnamespace = ns.oid WHERE ns.nspname = :SCHEMA"
           " AND c.relname = ANY (CAST(:TABLES AS name[])) AND (c.relname::text, re.rulename::text) IN"
           " (SELECT * FROM unnest(CAST(:TABLES AS text[]), CAST(:NAMES AS text[])))"_s;
}

QString RuleEventWord(const QString &EvType)
{
    static const char *const words[] = {"SELECT", "UPDATE", "INSERT", "DELETE"};
    const int n = EvType.toInt();
    return n >= 1 && n <= 4 ? QString::fromLatin1(words[n - 1]) : QString();
}

TRuleParts SplitRuleDefinition(const QString &Definition, bool Instead, bool Select)
{
    const auto withoutSemicolon = [](QString Text) {
        Text = Text.trimmed();
        if (Text.endsWith(u';'))
            Text.chop(1);
        return Text.trimmed();
    };
    TRuleParts parts;
    if (Select) {
        parts.Action = withoutSemicolon(Definition);
        return parts;
    }
    // The head "CREATE RULE n AS ON e TO t" names the rule and table, which may be quoted.
    const TWordAt on = findWord(Definition, u"ON"_s, 0);
    const qsizetype from = on.End < 0 ? 0 : on.End;
    const TWordAt doWord = findWord(Definition, u"DO"_s, from);
    if (doWord.Start < 0)
        return parts;
    const TWordAt where = findWord(Definition.left(doWord.Start), u"WHERE"_s, from);
    if (where.Start >= 0)
        parts.Where = withoutEnclosingParens(Definition.mid(where.End, doWord.Start - where.End));
    QString action = Definition.mid(doWord.End).trimmed();
    if (Instead && action.startsWith(u"INSTEAD"_s))
        action = action.mid(7);
    parts.Action = withoutSemicolon(action);
    return parts;
}

QStringList RuleCreateLines(const TRuleForm &F)
{
    QStringList lines{u"CREATE OR REPLACE RULE "_s + QuoteCatalogName(F.Name) + u" AS"_s,
                      u"ON "_s + F.Event + u" TO "_s + F.TablePrefix + QuoteCatalogName(F.Table)};
    if (!TrimBlanks(F.Where.join(u'\n')).isEmpty())
        lines << u"WHERE"_s << F.Where;
    lines << (F.Instead ? u"DO INSTEAD"_s : u"DO "_s);
    if (!TrimBlanks(F.Action.join(u'\n')).isEmpty())
        lines << F.Action;
    else
        lines << u"NOTHING"_s;
    lines << u";"_s;
    TCarriedObject rule;
    rule.Kind = TCarriedKind::Rule;
    rule.Schema = F.Schema;
    rule.Name = F.Name;
    rule.Table = F.Table;
    TCarried carried;
    carried.Comment = F.Comment;
    carried.Enabled = F.Enabled;
    return lines + CarriedLines(rule, carried);
}

QString RuleDropStatement(const QString &Schema, const QString &Table, const QString &Name, bool Cascade)
{
    return u"DROP RULE "_s + QuoteCatalogName(Name) + u" ON "_s + QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Table)
        + (Cascade ? u" CASCADE"_s : QString());
}
