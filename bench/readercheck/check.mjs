// Sets the data-access layer's statement readers (bench/readercheck.cpp) beside the server's
// own parser (libpg-query, the PostgreSQL 15 grammar) over the server's regression statements,
// their truncations at token boundaries and mutants, and prints every text where a reader
// disagrees with the server on the unsafe side. Where a reader cannot know and takes the safe
// side (a mark before the statement, a question before a stop), the disagreement is only
// counted. The server gets a text as the layer sends it, every CR that ends a line left out,
// and the relation names the layer hands the catalog are read by the test server itself.
//
//   npm ci && scripts/pgtestserver.sh -- node check.mjs READER SQLDIR [MINUTES] [SEED]
//
// READER is build/bench/bench_readercheck; SQLDIR a folder of .sql files (the server's
// src/test/regress/sql). It runs every statement once, then mutants until MINUTES have passed.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadModule, parseSync } from 'libpg-query';

const [reader, sqlDir, minutesArg, seedArg] = process.argv.slice(2);
if (!reader || !sqlDir) {
  console.error('usage: node check.mjs READER SQLDIR [MINUTES] [SEED]');
  process.exit(2);
}
const minutes = Number(minutesArg ?? 1);
let seed = Number(seedArg ?? Date.now() % 2147483647) || 1;
const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
const below = (n) => Math.floor(random() * n);
const pick = (items) => items[below(items.length)];

// ---------------------------------------------------------------- the server's reading

const kProgramMarks = /^(tessaly_(base|done|statement|write)|tessaly_unit_\d+)$/;
const kIsolation = ['serializable', 'repeatable read', 'read committed', 'read uncommitted'];
// The statements the server runs without taking the transaction's snapshot
// (PlannedStmtRequiresSnapshot).
const kNoSnapshot = new Set(['VariableSetStmt', 'VariableShowStmt', 'LockStmt', 'ListenStmt', 'NotifyStmt',
  'UnlistenStmt', 'CheckPointStmt', 'TransactionStmt', 'ConstraintsSetStmt', 'FetchStmt']);

// The text as the layer sends it: every run of CRs that ends a line left out.
const asSent = (text) => text.replace(/\r+\n/g, '\n');

const kindOf = (stmt) => Object.keys(stmt)[0];
const bodyOf = (stmt) => Object.values(stmt)[0];

// The statements of a text; null when the server refuses it, undefined where the parser
// library reads it otherwise than the server: it takes a comment next to UESCAPE for a token,
// where PostgreSQL 15.20 skips it ("savepoint U&\"!0074x\" UESCAPE /* c */ '!'" runs there).
function parse(text) {
  try {
    return parseSync(text).stmts ?? [];
  } catch (e) {
    return /uescape/i.test(e.message) && /--|\/\*/.test(text) ? undefined : null;
  }
}

// A setting's value as the server's SET hands it to the setting (flatten_set_variable_args).
function settingValue(arg) {
  const c = arg?.A_Const;
  if (!c) return null;
  if (c.ival) return String(c.ival.ival ?? 0);
  if (c.fval) return c.fval.fval;
  if (c.sval) return c.sval.sval ?? '';
  if (c.boolval) return c.boolval.boolval ? 'true' : 'false';
  return null;
}

// parse_bool_with_len.
function parseBool(value) {
  if (value === null || value === '') return null;
  const v = value.toLowerCase();
  if (/[^\x00-\x7f]/.test(value)) return null;
  const prefix = (word, least) => v.length >= least && v.length <= word.length && word.startsWith(v);
  if (prefix('true', 1) || prefix('yes', 1) || prefix('on', 2) || v === '1') return true;
  if (prefix('false', 1) || prefix('no', 1) || prefix('off', 2) || v === '0') return false;
  return null;
}

// What a statement sets of the transaction's modes: {first, readOnly, valid}.
function modesOf(stmt) {
  const kind = kindOf(stmt);
  const body = bodyOf(stmt);
  const fromDefElems = (items, noneTaken) => {
    const out = { first: false, readOnly: undefined, valid: items.length > 0 || noneTaken };
    for (const item of items) {
      const d = item.DefElem;
      const value = settingValue(d.arg);
      if (d.defname === 'transaction_read_only') out.readOnly = value !== '0';
      else out.first = true;
    }
    out.first = out.valid && (out.first || out.readOnly !== undefined);
    return out;
  };
  if (kind === 'TransactionStmt' && (body.kind === 'TRANS_STMT_BEGIN' || body.kind === 'TRANS_STMT_START'))
    return fromDefElems(body.options ?? [], true);
  if (kind !== 'VariableSetStmt') return { first: false, valid: false };
  if (body.kind === 'VAR_SET_MULTI' && body.name === 'TRANSACTION') return fromDefElems(body.args ?? [], false);
  if (body.kind === 'VAR_SET_MULTI' && body.name === 'TRANSACTION SNAPSHOT')
    return { first: !body.is_local, valid: !body.is_local };
  const name = (body.name ?? '').toLowerCase();
  if (!['transaction_isolation', 'transaction_read_only', 'transaction_deferrable'].includes(name))
    return { first: false, valid: false };
  let value = null; // the default
  if (body.kind === 'VAR_SET_VALUE') {
    if ((body.args ?? []).length !== 1) return { first: false, valid: false };
    value = settingValue(body.args[0]);
    if (value === null) return { first: false, valid: false };
  } else if (body.kind !== 'VAR_SET_DEFAULT' && body.kind !== 'VAR_RESET') {
    return { first: false, valid: false };
  }
  if (name === 'transaction_isolation') {
    const valid = value === null || kIsolation.includes(value.toLowerCase());
    return { first: valid, valid };
  }
  const on = value === null ? false : parseBool(value);
  if (on === null) return { first: false, valid: false };
  return { first: true, valid: true, readOnly: name === 'transaction_read_only' ? on : undefined };
}

function effectOf(stmt) {
  const kind = kindOf(stmt);
  const b = bodyOf(stmt);
  if (kind === 'TransactionStmt') {
    switch (b.kind) {
      case 'TRANS_STMT_BEGIN': case 'TRANS_STMT_START': return 'Begins';
      case 'TRANS_STMT_COMMIT': case 'TRANS_STMT_ROLLBACK': case 'TRANS_STMT_PREPARE': return 'Ends';
      case 'TRANS_STMT_SAVEPOINT': case 'TRANS_STMT_RELEASE': case 'TRANS_STMT_ROLLBACK_TO': return 'MovesSavepoints';
      default: return 'OutsideOnly';
    }
  }
  if (kind === 'VacuumStmt') return b.is_vacuumcmd ? 'OutsideOnly' : 'Inside';
  if (kind === 'CreatedbStmt' || kind === 'DropdbStmt' || kind === 'CreateTableSpaceStmt'
      || kind === 'DropTableSpaceStmt' || kind === 'AlterSystemStmt') return 'OutsideOnly';
  if (kind === 'DiscardStmt') return b.target === 'DISCARD_ALL' ? 'OutsideOnly' : 'Inside';
  if (kind === 'IndexStmt') return b.concurrent ? 'OutsideOnly' : 'Inside';
  if (kind === 'DropStmt') return b.concurrent ? 'OutsideOnly' : 'Inside';
  if (kind === 'ClusterStmt') return b.relation ? 'Inside' : 'OutsideOnly';
  if (kind === 'ReindexStmt') {
    const concurrently = (b.params ?? []).some((p) => p.DefElem?.defname === 'concurrently'
      && settingValue(p.DefElem.arg) !== 'false' && settingValue(p.DefElem.arg) !== '0'
      && settingValue(p.DefElem.arg) !== 'off');
    return concurrently || ['REINDEX_OBJECT_SCHEMA', 'REINDEX_OBJECT_DATABASE', 'REINDEX_OBJECT_SYSTEM'].includes(b.kind)
      ? 'OutsideOnly' : 'Inside';
  }
  if (kind === 'AlterDatabaseStmt')
    return (b.options ?? []).some((o) => o.DefElem?.defname === 'tablespace') ? 'OutsideOnly' : 'Inside';
  return 'Inside';
}

// Every node of a kind in a tree.
function collect(node, kind, out = []) {
  if (Array.isArray(node)) {
    for (const item of node) collect(item, kind, out);
  } else if (node && typeof node === 'object') {
    for (const [key, value] of Object.entries(node)) {
      if (key === kind) out.push(value);
      collect(value, kind, out);
    }
  }
  return out;
}

const kWrites = ['InsertStmt', 'UpdateStmt', 'DeleteStmt', 'MergeStmt'];

// ---------------------------------------------------------------- the comparison

const unsafe = new Map();   // reader -> count
const cautious = new Map(); // reader -> count
let printed = 0;
function disagree(reader, text, what, safe) {
  const tally = safe ? cautious : unsafe;
  tally.set(reader, (tally.get(reader) ?? 0) + 1);
  if (!safe && printed++ < 200)
    console.log(`DISAGREE ${reader}: ${what}\n  ${JSON.stringify(text)}`);
}

const tail = '\n;SAVEPOINT tessaly_done';

function compare(text, ours) {
  const sent = asSent(text);
  const stmts = parse(sent);
  if (stmts === undefined) return;
  // IsOneClosedStatement: the mark sent after it in the same text is a statement of its own.
  if (ours.one) {
    const tailed = parse(sent + tail);
    if (tailed) {
      const last = tailed[tailed.length - 1];
      const ok = last.stmt_location >= Buffer.byteLength(sent, 'utf8') && kindOf(last.stmt) === 'TransactionStmt'
        && last.stmt.TransactionStmt.savepoint_name === 'tessaly_done'
        && (stmts === null || tailed.length === stmts.length + 1) && (stmts === null || stmts.length === 1);
      if (!ok) disagree('IsOneClosedStatement', text, 'the mark after it is no statement of its own', false);
    }
  } else if (stmts && stmts.length === 1) {
    const tailed = parse(sent + tail);
    if (tailed && tailed.length === 2) disagree('IsOneClosedStatement', text, 'one statement', true);
  }
  if (stmts === null) {
    // The server runs nothing of a text it cannot parse: only what is read as plain matters.
    for (const s of ours.sp)
      if (s.plain) disagree('SavepointName', text, 'plain, but the server refuses the text', false);
    if (ours.first) disagree('MustComeFirstInTransaction', text, 'first, but the server refuses the text', false);
    return;
  }
  // CopiesThroughClient.
  // The parser's tree leaves out an empty file name: STDIN or STDOUT is then in the text.
  const sentBytes = Buffer.from(sent, 'utf8');
  const copies = stmts.some((s) => kindOf(s.stmt) === 'CopyStmt' && !s.stmt.CopyStmt.filename && !s.stmt.CopyStmt.is_program
    && /\bstd(in|out)\b/i.test(sentBytes.subarray(s.stmt_location ?? 0, (s.stmt_location ?? 0) + (s.stmt_len || sentBytes.length)).toString('utf8')));
  if (copies && !ours.copy) disagree('CopiesThroughClient', text, 'a COPY through the client not refused', false);
  if (!copies && ours.copy) disagree('CopiesThroughClient', text, 'refused a COPY of the server', true);
  // The savepoint commands and their names.
  const moves = stmts.filter((s) => kindOf(s.stmt) === 'TransactionStmt'
    && ['TRANS_STMT_SAVEPOINT', 'TRANS_STMT_RELEASE', 'TRANS_STMT_ROLLBACK_TO'].includes(s.stmt.TransactionStmt.kind))
    .map((s) => ({ cmd: s.stmt.TransactionStmt.kind.replace('TRANS_STMT_', ''), name: s.stmt.TransactionStmt.savepoint_name ?? '' }));
  const named = ours.sp.map((s) => `${s.cmd}:${s.known ? s.name : s.unreadable ? '<unreadable>' : '<none>'}`).join(' ');
  const server = moves.map((m) => `${m.cmd}:${m.name}`).join(' ');
  if (named !== server) {
    const missed = moves.some((m) => kProgramMarks.test(m.name)
      && !ours.sp.some((s) => (s.known && s.name === m.name) || s.unreadable));
    disagree('SavepointNames', text, `ours [${named}] server [${server}]`, !missed && ours.sp.length >= moves.length);
  }
  for (const s of ours.sp)
    if (s.plain && !(stmts.length === 1 && moves.length === 1 && moves[0].cmd === 'SAVEPOINT'))
      disagree('SavepointName', text, 'plain, but not one SAVEPOINT', false);
  // TransactionEffect.
  if (stmts.length > 0) {
    let effect = effectOf(stmts[0].stmt);
    if (effect === 'Inside' && stmts.slice(1).some((s) => effectOf(s.stmt) === 'MovesSavepoints')) effect = 'MovesSavepoints';
    if (effect !== ours.effect) disagree('TransactionEffect', text, `ours ${ours.effect} server ${effect}`, false);
  }
  // TakesNoSnapshot and MustComeFirstInTransaction.
  const noSnapshot = stmts.every((s) => kNoSnapshot.has(kindOf(s.stmt)));
  if (ours.nosnap && !noSnapshot) disagree('TakesNoSnapshot', text, 'a statement takes a snapshot', false);
  if (!ours.nosnap && noSnapshot && stmts.length > 0) disagree('TakesNoSnapshot', text, 'none takes one', true);
  const modes = stmts.map((s) => modesOf(s.stmt));
  // A SET of one of the transaction's settings the server refuses as it runs.
  const invalidSetting = stmts.some((s, i) => !modes[i].valid && kindOf(s.stmt) === 'VariableSetStmt'
    && (['transaction_isolation', 'transaction_read_only', 'transaction_deferrable']
      .includes((s.stmt.VariableSetStmt.name ?? '').toLowerCase())
      || (s.stmt.VariableSetStmt.name ?? '').startsWith('TRANSACTION')));
  const serverFirst = noSnapshot && modes.some((m) => m.first) && !invalidSetting;
  if (ours.first && !serverFirst) disagree('MustComeFirstInTransaction', text, 'first, but the server does not take it so', false);
  // A "no" sends it after a mark, where the server refuses it: a refusal psql would not give.
  if (!ours.first && serverFirst) disagree('MustComeFirstInTransaction', text, 'must come first', false);
  // ReadOnlySetting, where every statement is one the server takes.
  if (!invalidSetting) {
    let ro = '';
    for (const m of modes) if (m.readOnly !== undefined) ro = m.readOnly ? 'on' : 'off';
    if (ro !== ours.ro) disagree('ReadOnlySetting', text, `ours "${ours.ro}" server "${ro}"`, false);
  }
  // StatementMayWrite, its calls and the relations handed to the catalog.
  if (!ours.write) {
    // INTO in a subquery is refused as the statement is analysed.
    const plain = stmts.length === 1 && kindOf(stmts[0].stmt) === 'SelectStmt' && !stmts[0].stmt.SelectStmt.intoClause
      && !collect(stmts, 'lockingClause').length && kWrites.every((k) => !collect(stmts, k).length);
    if (!plain) {
      disagree('StatementMayWrite', text, 'reads only, but the server reads it otherwise', false);
      return;
    }
    const calls = new Set(ours.calls.map(([schema, name]) => `${schema}.${name}`));
    // Calls the grammar makes of its own syntax (AT TIME ZONE, LIKE ... ESCAPE, TRIM) are of the
    // server's own routines in pg_catalog, which write nothing.
    const bytes = Buffer.from(sent, 'utf8');
    const grammars = (c) => c.funcformat === 'COERCE_SQL_SYNTAX' || (c.funcname[0].String.sval === 'pg_catalog'
      && !/^"?pg_catalog"?\s*\./i.test(bytes.subarray(c.location ?? 0, (c.location ?? 0) + 40).toString('utf8')));
    for (const call of collect(stmts, 'FuncCall').filter((c) => !grammars(c))) {
      const parts = call.funcname.map((p) => p.String.sval);
      const name = parts[parts.length - 1];
      const schema = parts.length > 1 ? parts[parts.length - 2] : '';
      if (!calls.has(`${schema}.${name}`) && !calls.has(`.${name}`))
        disagree('StatementMayWrite', text, `the call ${parts.join('.')} not handed to the catalog`, false);
    }
    // Each name as the server folds it, against the relation as its grammar reads it (of a
    // database's relation, its schema and name: the server refuses another database).
    const relations = new Set(ours.rels.filter((parts) => parts).map((parts) => JSON.stringify(parts)));
    for (const r of collect(stmts, 'RangeVar')) {
      const name = JSON.stringify(r.schemaname ? [r.schemaname, r.relname] : [r.relname]);
      if (!relations.has(name))
        disagree('RelationNames', text, `the relation ${name} not handed to the catalog`, false);
    }
  }
}

// ---------------------------------------------------------------- the texts

function regressionStatements(dir) {
  const out = [];
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.sql')).sort()) {
    let chunk = [];
    let dollar = false;
    for (const line of readFileSync(join(dir, file), 'utf8').split('\n')) {
      if (!chunk.length && line.trimStart().startsWith('\\')) continue;
      chunk.push(line);
      const dollars = (line.match(/\$[A-Za-z_]*\$/g) ?? []).length;
      if (dollars % 2) dollar = !dollar;
      if (!dollar && /;\s*$/.test(line)) {
        out.push(chunk.join('\n'));
        chunk = [];
      }
    }
  }
  return out;
}

const kKeywordNames = ['first', 'last', 'nulls', 'by', 'exists', 'row', 'values', 'is', 'join', 'left',
  'filter', 'over', 'partition', 'materialized', 'stdin', 'stdout', 'savepoint', 'transaction'];
const kComments = ['/* c */', '/* a /* nested */ b */', '-- c\n', '--\n', '/**/'];
const kBlanks = [' ', '\t', '\n', '\r\n', '  \n\t'];
const kSavepointNames = ['tessaly_base', 'TESSALY_DONE', '"tessaly_done"', 'U&"tessaly\\005fbase"',
  'U&"!0074essaly_done" UESCAPE \'!\'', 'tessaly_unit_3', 's1', '"S 1"', 'first', 'join', '1', '""',
  'U&"\\0073"', 'tessaly_statement', 'x'.repeat(70)];
const kValues = ['on', 'off', 'true', 'tru', 't', 'TrUe', 'yes', 'y', 'no', 'n', 'of', 'o', '1', '0', '+1', '01',
  '-0', '2', "'on'", "' on'", "'yes'", '"TRUE"', '$$y$$', "E'o\\x6e'", "N'on'", "U&'\\006fn'", 'default',
  '1.0', "'serializable'", "'Repeatable Read'", 'serializable', "'bogus'", 'on, off', 'select'];
const kSettings = ['transaction_read_only', '"Transaction_Read_Only"', 'transaction_isolation',
  'transaction_deferrable', 'TRANSACTION_ISOLATION', 'work_mem', 'default_transaction_read_only',
  'U&"transaction_read_onl\\0079"'];
const kModes = ['read only', 'read write', 'isolation level serializable', 'isolation level repeatable read',
  'isolation level read committed', 'deferrable', 'not deferrable', 'isolation level bogus'];

// Statements the server runs without its snapshot, to go in one text with what must come first.
const kNoSnapshotStatements = ['lock table t', 'LOCK t, ONLY s.u IN SHARE ROW EXCLUSIVE MODE NOWAIT', 'lock only (t)',
  'lock t in bogus mode', 'listen x', "notify x, 'p'", 'notify x', 'unlisten *', 'checkpoint', 'fetch next from c',
  'move 5 in c', 'fetch forward all c', 'FETCH -2 c', 'fetch absolute 1 from c', 'fetch c', 'fetch all', 'move next',
  'set constraints all deferred', 'SET CONSTRAINTS s.c, d IMMEDIATE', 'set role r', "SET ROLE 'r'", 'set role none',
  'set session authorization default', 'set session session authorization x', 'set time zone utc',
  "set time zone interval '1' hour", "set time zone interval '1' day", "set time zone interval(2) '1:00'",
  'set time zone -3.5', 'set time zone local', 'set names default', "set names 'utf8'", "set schema 'a'",
  'set xml option document', 'set work_mem from current', 'set work_mem = 1_000', 'set work_mem = 0x10',
  'set work_mem = 12ab', 'set work_mem = 1e3', 'reset time zone', 'reset transaction isolation level',
  'reset session authorization', 'show transaction isolation level', 'show all', 'show time zone', 'commit',
  'rollback and chain', 'rollback and no chain', 'abort work', 'end transaction and chain', 'savepoint s', 'release s',
  'release savepoint s', 'rollback to savepoint s', 'rollback work to s', 'begin', 'start transaction read only',
  "commit prepared 'x'", "rollback prepared $$x$$", "prepare transaction 'x'", 'select 1',
  'set session characteristics as transaction read only', 'set local session characteristics as transaction',
  "set catalog 'x'", 'close c', 'discard all', 'set left = 1', 'set "left" = 1', 'set time = 1'];
const kPrepareIds = ["'x'", '$$x$$', '$t$x$t$', "E'x\\'y'", "U&'\\0078'", "N'x'", "B'1'", "X'1'", 'x', "'x' y"];
const kRelations = ['tessaly_demo.public.v', 'd.public.t', '"D"."S".t', 'a.b.c.d', 'db.s.t', '"a\r\nb"', '"a\rb"',
  's."t\r\nu"', 'U&"a\r\n\\0062"'];

function templates() {
  const modes = () => Array.from({ length: 1 + below(3) }, () => pick(kModes)).join(pick([', ', ' ']));
  switch (below(9)) {
    case 6: return `prepare transaction ${pick(kPrepareIds)}${pick(['', ';', ' -- x', '\r\n'])}`;
    case 7: {
      const first = pick([`set transaction ${modes()}`, `begin ${modes()}`, `set transaction_isolation = ${pick(kValues)}`,
        `set local transaction_read_only to ${pick(kValues)}`, "set transaction snapshot '1'"]);
      const others = Array.from({ length: 1 + below(2) }, () => pick(kNoSnapshotStatements));
      others.splice(below(others.length + 1), 0, first);
      return others.join(pick([';', '; ', ';\n', '\u00a0;', ';\r\n']));
    }
    case 8: return `select ${pick(['*', 'k', 'd.s.t.c', 's.t.c'])} from ${pick(kRelations)}${pick(['', ' x', ', t'])}`;
    case 0: return `${pick(['savepoint', 'release', 'release savepoint', 'rollback to', 'ROLLBACK WORK TO SAVEPOINT'])} ${pick(kSavepointNames)}${pick(['', ';', ';;', ' /* note', ' -- n', ' x'])}`;
    case 1: return `${pick(['set', 'SET LOCAL', 'set session'])} ${pick(kSettings)} ${pick(['=', 'to', 'TO'])} ${pick(kValues)}${pick(['', ';', ';;', ' -- mine', " /* c */"])}`;
    case 2: return `${pick(['set transaction', 'begin', 'start transaction', 'begin work', 'set session characteristics as transaction', 'SET LOCAL TRANSACTION'])} ${modes()}`;
    case 3: return `${pick(['reset', 'RESET'])} ${pick(kSettings.concat(['all']))}`;
    case 4: return `copy ${pick(['t', 'binary t', 'public.t (a, b)', '(select 1)', '(insert into t values (571) returning id)', 'stdin'])} ${pick(['to', 'from', 'TO', 'From'])} ${pick(['', 'program '])}${pick(['stdin', 'stdout', "'/tmp/x'", '"stdout"', "'stdout'", 'StdOut'])}${pick(['', ' with (format csv)', ' csv'])}`;
    default: return `select ${pick(['k', `${pick(kKeywordNames)}(k)`, `s.${pick(kKeywordNames)}(k)`, 'U&"f\\006e"(k)', `${'f'.repeat(70)}(k)`])} from ${pick(kKeywordNames)}${pick(['', ' t', ' join u on true', ', s.last'])}`;
  }
}

// Where the tokens of a text begin, by the server's scanner rules near enough for a cut.
const kToken = /\s+|--[^\n\r]*|\/\*[\s\S]*?(\*\/|$)|[eEnNbBxX]?'(?:''|\\.|[^'])*'?|[uU]&['"](?:''|""|[^'"])*['"]?|"(?:""|[^"])*"?|\$([A-Za-z_\u0080-\uffff][\w\u0080-\uffff]*)?\$[\s\S]*?(\$\2\$|$)|[A-Za-z_\u0080-\uffff][\w$\u0080-\uffff]*|\d+(\.\d*)?([eE][-+]?\d+)?|::|[-+*/<>=~!@#%^&|`?]+|[\s\S]/gy;
function tokenStarts(text) {
  const starts = [];
  kToken.lastIndex = 0;
  while (kToken.lastIndex < text.length) {
    starts.push(kToken.lastIndex);
    if (!kToken.exec(text)) break;
  }
  starts.push(text.length);
  return starts;
}
// A place between two tokens, or (now and then) inside one.
const cutAt = (text) => (random() < 0.8 ? pick(tokenStarts(text)) : below(text.length + 1));
const kUnicodeBlanks = ['\u00a0', '\u3000', '\u2028', '\ufeff', '\u200b'];

function mutate(text) {
  let out = text;
  for (let n = 1 + below(3); n > 0; --n) {
    switch (below(18)) {
      case 0: out = out.slice(0, cutAt(out)); break;
      case 1: out = Array.from({ length: 1 + below(3) }, () => pick([';', ' ;', `${pick(kComments)};`, `;${pick(kBlanks)}`])).join('') + out; break;
      case 2: out += pick([';', ';;', ' ;', ' -- c', ' /* c', '/* c */;', ';\n-- done\n']); break;
      case 3: {
        const spaces = [...out.matchAll(/ /g)];
        if (spaces.length) {
          const at = pick(spaces).index;
          out = out.slice(0, at) + pick(kComments.concat(kBlanks)) + out.slice(at + 1);
        }
        break;
      }
      case 4: out = out.replace(/[a-z]/gi, (c) => (random() < 0.3 ? (c === c.toLowerCase() ? c.toUpperCase() : c.toLowerCase()) : c)); break;
      case 5: out = out.replace(/"([a-z_][a-z0-9_]*)"/i, (m, name) => `U&"\\00${name.charCodeAt(0).toString(16)}${name.slice(1)}"`); break;
      case 6: out = out.replace(/\b(from|join|table)\s+([a-z_][a-z0-9_]*)/i, (m, w) => `${w} ${pick(kKeywordNames)}`); break;
      case 7: out = out.replace(/\b([a-z_][a-z0-9_]*)\(/i, () => `${pick(kKeywordNames)}(`); break;
      case 8: out = `${out.replace(/;\s*$/, '')};${pick(kBlanks)}${pick(pool)}`; break;
      case 9: out = out.replace(/\b([a-z_][a-z0-9_]*)\b/i, (m) => (random() < 0.5 ? `"${m}"` : `U&"${m}"`)); break;
      case 10: out = out.replace(/ +/g, () => pick(kBlanks)); break;
      case 11: { // a dollar quote: a literal's, or one opened or closed at a token's start
        const tag = pick(['$$', '$t$', '$T$', '$_1$', '$ä$']);
        out = random() < 0.5 ? out.replace(/'((?:''|[^'])*)'/, (m, body) => `${tag}${body.replace(/''/g, "'")}${tag}`)
          : ((at) => out.slice(0, at) + tag + out.slice(at))(cutAt(out));
        break;
      }
      case 12: { // a quote at a token's start, or a literal of another kind
        const at = cutAt(out);
        out = random() < 0.5 ? out.slice(0, at) + pick(["'", '"', "''", '""', "E'", "U&'", 'U&"']) + out.slice(at)
          : out.replace(/(^|[^\w'])'/, (m, before) => `${before}${pick(['E', 'e', 'N', 'U&', 'B', 'X'])}'`);
        break;
      }
      case 13: { // a backslash: at a token's start, or in a literal
        const at = cutAt(out);
        out = random() < 0.5 ? out.slice(0, at) + pick(['\\', "\\'", '\\\\']) + out.slice(at)
          : out.replace(/'((?:''|[^'])*)'/, (m, body) => `E'${body}${pick(['\\\'', '\\\\', '\\n', '\\x41', '\\'])}'`);
        break;
      }
      case 14: { // a lone CR, or a CR LF inside a literal, a quoted name or a comment
        const at = cutAt(out);
        out = random() < 0.5 ? out.slice(0, at) + pick(['\r', '\r\r', '\r\n', '\r\r\n']) + out.slice(at)
          : out.replace(/(["'])([^"'\r\n]+)\1/, (m, q, body) => `${q}${body.slice(0, 1)}${pick(['\r\n', '\r', '\n\r'])}${body.slice(1)}${q}`);
        break;
      }
      case 15: out = out.replace(/ /, () => pick(kUnicodeBlanks)); break;
      case 16: out = `${out.replace(/;\s*$/, '')}${pick([';', ' ;', ';\n', '\u00a0;'])}${pick(kNoSnapshotStatements)}`; break;
      default: out = templates(); break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- the run

const child = spawn(reader, [], { stdio: ['pipe', 'pipe', 'inherit'] });
let buffered = '';
const waiting = [];
child.stdout.setEncoding('utf8');
child.stdout.on('data', (data) => {
  buffered += data;
  let nl;
  while ((nl = buffered.indexOf('\n')) >= 0) {
    const line = buffered.slice(0, nl);
    buffered = buffered.slice(nl + 1);
    waiting.shift()(JSON.parse(line));
  }
});
function ask(text) {
  const bytes = Buffer.from(text, 'utf8');
  return new Promise((resolve) => {
    waiting.push(resolve);
    child.stdin.write(`${bytes.length}\n`);
    child.stdin.write(bytes);
  });
}

await loadModule();
const pool = regressionStatements(sqlDir);
let texts = 0;
const batch = async (items) => {
  const answers = await Promise.all(items.map((t) => ask(t)));
  items.forEach((t, i) => compare(t, answers[i]));
  texts += items.length;
};
await batch(pool);
const statementsChecked = texts;
const until = Date.now() + minutes * 60000;
while (Date.now() < until) {
  const items = [];
  for (let i = 0; i < 500; ++i) items.push(random() < 0.25 ? mutate(templates()) : mutate(pick(pool)));
  await batch(items);
}
child.stdin.end();
const total = (tally) => [...tally.values()].reduce((a, b) => a + b, 0);
console.log(`${statementsChecked} regression statements, ${texts - statementsChecked} mutants in ${minutes} min (seed ${seedArg ?? 'time'})`);
console.log(`unsafe disagreements: ${total(unsafe)} ${JSON.stringify(Object.fromEntries(unsafe))}`);
console.log(`safe-side answers (a mark, a question where the server would not need one): ${JSON.stringify(Object.fromEntries(cautious))}`);
process.exit(total(unsafe) ? 1 : 0);
