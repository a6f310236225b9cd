// The rule editor's statements without a window: the definition read, the condition and
// action taken out of the server's CREATE RULE text, and the CREATE OR REPLACE RULE and
// DROP RULE texts of the form.
#pragma once

#include <QString>
#include <QStringList>

// The columns of RuleDefinitionSQL; RulesAheadSQL adds the table's name.
enum TRuleDefCol {
    rdcOid,
    rdcName,
    rdcEvType,
    rdcIsInstead,
    rdcEvTypeName,
    rdcActName,
    rdcDefinition,
    rdcComment,
    rdcEnabled,
    rdcTable
};

// One rule of :SCHEMA.:TABLE named :RULE; a view's SELECT rule, which pg_rules leaves out,
// brings the view's query as its definition. Its comment (null: none) and its firing state
// (pg_rewrite.ev_enabled) come with it, since a rule made again has neither.
QString RuleDefinitionSQL();
// The rules of :SCHEMA named by the pairs of the text arrays :TABLES and :NAMES (the rule
// of TABLES[i] named NAMES[i]): the columns of RuleDefinitionSQL, then the table's name.
QString RulesAheadSQL();

// The event word of pg_rewrite.ev_type ("1" SELECT, "2" UPDATE, "3" INSERT, "4" DELETE).
QString RuleEventWord(const QString &EvType);

// What the form shows of a loaded definition: the condition without the parentheses the
// server puts around it, and the action without "DO", "INSTEAD" and the closing ";".
// Quoted names and literals are passed over, so a " DO " or "(" inside them counts for
// nothing; a SELECT rule's action is its whole definition.
struct TRuleParts {
    QString Where;
    QString Action;
};
TRuleParts SplitRuleDefinition(const QString &Definition, bool Instead, bool Select);

// The names are exact (sqlname.h).
struct TRuleForm {
    QString Name;
    QString Schema; // the table's, for the statements of what the rule carries
    // What goes before the table (QuoteCatalogName(s) + "." or nothing, by the script option).
    QString TablePrefix;
    QString Table;
    QString Event; // SELECT, UPDATE, INSERT or DELETE
    bool Instead = false;
    QStringList Where;
    QStringList Action;
    // What the rule carries beside its definition: its comment (null: none) and when it
    // fires (pg_rewrite.ev_enabled: O on origin, D never, R on replica, A always).
    QString Comment;
    char Enabled = 'O';
};
// CREATE OR REPLACE RULE of the form, one clause a line, then ";"; an empty action is
// NOTHING. Then the rule's comment and firing state, as the table of what objects carry
// writes them.
QStringList RuleCreateLines(const TRuleForm &Form);
// "DROP RULE n ON s.t" with " CASCADE" when asked.
QString RuleDropStatement(const QString &Schema, const QString &Table, const QString &Name, bool Cascade);
