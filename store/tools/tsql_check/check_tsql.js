#!/usr/bin/env node
// Syntax check of the SQL Server upgrade scripts. No SQL Server runs here, so each script is parsed
// with a T-SQL grammar in the form the upgrade runner sends it (store/nvo2o_dm_upgrade.cpp):
//   TB and OT: the whole text as one batch, its "go" lines blanked (TB: any letter case; OT: "go"
//              and "GO" only, so a "Go" line reaches the server and fails there);
//   FN and PR: "create function " / "create procedure " put before the trimmed text, nothing
//              blanked, so a "go" line inside is an error on the server.
// Every script must form exactly one batch. Errors name the script file and its line.
//
// Usage: node check_tsql.js <folder>...   (every manifest.txt below the folders is read)
// The npm packages come from NODE_PATH (the build folder's tsql_check/node_modules).
'use strict';

const fs = require('fs');
const path = require('path');

function loadParser() {
  try {
    const sql = require('antlr4ts-sql');
    const atn = require('antlr4ts/atn');
    const misc = require('antlr4ts/misc');
    return {sql, atn, misc};
  } catch (e) {
    const where = process.env.NODE_PATH || '(NODE_PATH not set)';
    throw new Error(
        'cannot load the T-SQL parser (npm packages antlr4ts-sql, antlr4ts) from ' + where + ': ' +
        e.message.split('\n')[0] +
        '\nConfigure the build again with node and npm installed (scripts/bootstrap installs them); ' +
        'configuring runs npm ci into <build>/tsql_check.');
  }
}

let parserLib = null;
function lib() {
  if (!parserLib) parserLib = loadParser();
  return parserLib;
}

const kPrefix = {FN: 'create function ', PR: 'create procedure '};

// A line holding only the batch separator, as the runner recognises it for the kind.
function isSeparatorLine(aLine, aAnyCase) {
  const body = aLine.trim();
  return aAnyCase ? body.toLowerCase() === 'go' : body === 'go' || body === 'GO';
}

// The text the runner sends for a script, and how its positions map back to the file:
// file line = text line + lineShift; on the text's first line the column is less colShift.
function runnerText(aKind, aFileText) {
  if (kPrefix[aKind]) {
    const lead = aFileText.match(/^\s*/)[0];
    const lineShift = (lead.match(/\n/g) || []).length;
    const lastNl = lead.lastIndexOf('\n');
    // The runner trims the text; columns on the first kept line shift by what stood before it.
    const colShift = kPrefix[aKind].length - (lead.length - (lastNl + 1));
    return {text: kPrefix[aKind] + aFileText.trim(), lineShift, colShift};
  }
  const anyCase = aKind === 'TB';
  const text = aFileText.split('\n').map((l) => (isSeparatorLine(l, anyCase) ? (l.endsWith('\r') ? '\r' : '') : l));
  return {text: text.join('\n'), lineShift: 0, colShift: 0};
}

// The grammar's keywords are upper case: the lexer sees the text upper-cased, the tokens keep the
// text as written (the package's own stream hands the tokens no text).
function tokens(aText, aListener) {
  const {sql} = lib();
  const chars = new sql.ANTLRInputStream(aText);
  const upper = new sql.CaseChangingStream(chars, true);
  upper.getText = (aInterval) => chars.getText(aInterval);
  const lexer = new sql.TSqlLexer(upper);
  lexer.removeErrorListeners();
  lexer.addErrorListener(aListener.lexer);
  return new sql.CommonTokenStream(lexer);
}

function parse(aText, aListener) {
  const {sql, atn, misc} = lib();
  const tool = new sql.antlr4tsSQL(sql.SQLDialect.TSQL);
  // Fast pass first (SLL, stop at the first error); only a script that fails it is parsed again
  // with full prediction and error recovery, which gives the messages.
  {
    const parser = tool.getParser(tokens(aText, aListener), []);
    parser.interpreter.setPredictionMode(atn.PredictionMode.SLL);
    parser.errorHandler = new sql.BailErrorStrategy();
    try {
      const tree = tool.getParseTree(parser);
      if (aListener.errors.length === 0) return tree;
    } catch (e) {
      if (!(e instanceof misc.ParseCancellationException)) throw e;
    }
  }
  aListener.errors.length = 0;
  const parser = tool.getParser(tokens(aText, aListener), [aListener.parser]);
  return tool.getParseTree(parser);
}

// The parser's message without the long lists of tokens it would have taken instead.
function tidy(aMessage) {
  return aMessage.replace(/ expecting \{([^}]*)\}/, (all, aSet) => (aSet.split(',').length > 6 ? '' : all))
      .replace(/'<EOF>'/g, '<end of script>');
}

// Checks one script. Returns [{line, col, message}] with positions in the file (1-based line,
// 1-based column); empty when the script is good.
function checkScript(aKind, aFileText) {
  const kind = String(aKind).toUpperCase();
  if (!['TB', 'OT', 'FN', 'PR'].includes(kind)) return [{line: 1, col: 1, message: 'unknown script kind ' + aKind}];
  const {text, lineShift, colShift} = runnerText(kind, aFileText);
  const errors = [];
  const at = (aLine, aCol, aMessage) => {
    const col = aLine === 1 ? Math.max(0, aCol - colShift) : aCol;
    errors.push({line: aLine + lineShift, col: col + 1, message: tidy(aMessage)});
  };
  const syntax = [];
  const listener = {
    errors: syntax,
    lexer: {syntaxError: (r, s, line, col, msg) => syntax.push([line, col, msg])},
    parser: {syntaxError: (r, s, line, col, msg) => syntax.push([line, col, msg])},
  };
  // A separator line the runner leaves in the text is no separator to the server: after a
  // select it even reads as a column alias, so the script still compiles, wrongly.
  aFileText.split('\n').forEach((l, i) => {
    if (isSeparatorLine(l, true) && (kPrefix[kind] || (kind === 'OT' && !isSeparatorLine(l, false)))) {
      errors.push({
        line: i + 1,
        col: l.search(/\S/) + 1,
        message: '"' + l.trim() + '" reaches the server as a word of the script: the runner ' +
                     (kPrefix[kind] ? 'sends FN/PR scripts whole' : 'blanks only lines holding "go" or "GO"'),
      });
    }
  });
  const tree = parse(text, listener);
  for (const [line, col, msg] of syntax) at(line, col, msg);
  errors.sort((a, b) => a.line - b.line || a.col - b.col);
  if (errors.length) return errors;

  const {sql} = lib();
  const G = sql.TSQLGrammar;
  const batches = tree.batch();
  // Where a rule's text starts (the grammar's "go" token takes the line break before it).
  const startOf = (ctx) => {
    const lead = (ctx.start.text || '').match(/^\s*/)[0];
    const nl = lead.lastIndexOf('\n');
    if (nl < 0) return {line: ctx.start.line, col: ctx.start.charPositionInLine + lead.length};
    return {line: ctx.start.line + (lead.match(/\n/g) || []).length, col: lead.length - nl - 1};
  };
  if (batches.length > 1) {
    const p = startOf(batches[1]);
    at(p.line, p.col, 'a second batch starts here: the runner sends the script as one batch');
  } else if (batches.length === 1 && batches[0].go_statement().length > 0) {
    const p = startOf(batches[0].go_statement(0));
    at(p.line, p.col, 'a batch separator here: the runner sends the script as one batch');
  }
  if (errors.length) return errors;
  if (kPrefix[kind]) {
    const level = batches.length === 1 ? batches[0].batch_level_statement() : undefined;
    const want = kind === 'FN' ? G.Create_or_alter_functionContext : G.Create_or_alter_procedureContext;
    const def = level && level.childCount === 1 ? level.getChild(0) : undefined;
    if (!(def instanceof want)) {
      at(1, colShift, 'the script does not form one ' + (kind === 'FN' ? 'function' : 'procedure') + ' definition');
    }
  }
  return errors;
}

// Every manifest.txt below aDir.
function findManifests(aDir) {
  let found = [];
  for (const e of fs.readdirSync(aDir, {withFileTypes: true}).sort((a, b) => a.name.localeCompare(b.name))) {
    const p = path.join(aDir, e.name);
    if (e.isDirectory()) found = found.concat(findManifests(p));
    else if (e.name === 'manifest.txt') found.push(p);
  }
  return found;
}

// The scripts the manifests name: [{file, kind, where}], each file and kind once.
function readManifests(aManifests, aProblems) {
  const scripts = new Map();
  for (const m of aManifests) {
    const lines = fs.readFileSync(m, 'utf8').split('\n');
    lines.forEach((raw, i) => {
      const line = raw.trim();
      if (!line || line.startsWith('#')) return;
      const f = line.split(/\s+/);
      if (f.length < 4 || !/^\d+$/.test(f[0])) {
        aProblems.push(m + ':' + (i + 1) + ': expected <order> <kind> <version> <file> [<object>]');
        return;
      }
      const file = path.normalize(path.join(path.dirname(m), f[3]));
      const kind = f[1].toUpperCase();
      const key = kind + ' ' + file;
      if (!scripts.has(key)) scripts.set(key, {file, kind, where: m + ':' + (i + 1)});
    });
  }
  return [...scripts.values()];
}

function main(aArgs) {
  if (aArgs.length === 0) {
    console.error('usage: check_tsql.js <folder>...');
    return 2;
  }
  try {
    lib();
  } catch (e) {
    console.error('check_tsql: ' + e.message);
    return 2;
  }
  const problems = [];
  let manifests = [];
  for (const dir of aArgs) manifests = manifests.concat(findManifests(dir));
  if (manifests.length === 0) {
    console.error('check_tsql: no manifest.txt below ' + aArgs.join(', '));
    return 2;
  }
  const scripts = readManifests(manifests, problems);
  const named = new Set(scripts.map((s) => s.file));
  // A script no manifest names is never shipped (and never checked): say so.
  const walk = (d) => {
    for (const e of fs.readdirSync(d, {withFileTypes: true})) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.toLowerCase().endsWith('.sql') && !named.has(path.normalize(p))) {
        problems.push(p + ': no manifest names this script');
      }
    }
  };
  aArgs.forEach(walk);

  let bad = 0;
  for (const s of scripts) {
    let text;
    try {
      text = fs.readFileSync(s.file, 'utf8');
    } catch (e) {
      problems.push(s.where + ': cannot read ' + s.file);
      continue;
    }
    const errors = checkScript(s.kind, text);
    if (errors.length === 0) continue;
    ++bad;
    const lines = text.split('\n');
    for (const e of errors.slice(0, 5)) {
      console.log(s.file + ':' + e.line + ':' + e.col + ': ' + s.kind + ': ' + e.message);
      const src = (lines[e.line - 1] || '').replace(/\r$/, '');
      if (src.trim()) console.log('    ' + src);
    }
    if (errors.length > 5) console.log('    ... ' + (errors.length - 5) + ' more');
  }
  for (const p of problems) console.log(p);
  console.log('check_tsql: ' + scripts.length + ' scripts of ' + manifests.length + ' manifests, ' + bad +
              ' with errors' + (problems.length ? ', ' + problems.length + ' other problems' : ''));
  return bad || problems.length ? 1 : 0;
}

module.exports = {checkScript, runnerText, main};

if (require.main === module) process.exitCode = main(process.argv.slice(2));
