// The T-SQL check of the upgrade scripts (store/tools/tsql_check/check_tsql.js) finds broken
// scripts and names their lines, reads each kind the way the upgrade runner sends it, and fails
// (never passes) when its parser is missing.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');

const checker = path.join(__dirname, '..', '..', 'store', 'tools', 'tsql_check', 'check_tsql.js');
const {checkScript} = require(checker);

test('broken scripts are found at their line', () => {
  const cases = [
    // [kind, text, first error line, what]
    ['OT', 'update t set a = 1\n\nupdat t set a = 2\n', 3, 'misspelt keyword'],
    ['TB', 'create table a (x int)\ngo\ncreate table b (y int,\n  z int\ngo\nselect 1\n', 6, 'unclosed column list'],
    ['OT', "update t set a = 'x\ngo\n", 1, 'unterminated string'],
    ['PR', 'p_x @a int\nas\nbegin\n  if @a = 1 begin select 1\nend\n', 5, 'begin without end'],
    ['FN', '\n\nf_x(@a int) returns int\nas\nbegin\n  return @a +\nend\n', 6, 'expression cut short, after blank lines'],
    ['PR', 'create procedure p_x as select 1\n', 1, 'script holds its own "create"'],
    ['PR', 'p_x\nas\nselect 1\ngo\nselect 2\n', 4, '"go" in a procedure (a column alias to the server)'],
    ['FN', 'f_x() returns int\nas\nbegin\n  return 1\nend\nGO\n', 6, '"GO" after a function'],
    ['OT', 'update t set a = 1\nGo\nupdate t set a = 2\n', 2, '"Go" is not blanked for OT'],
    ['TB', 'create table c (x int)\ngo\ncreate view v as select x from c\n', 3, 'a view needs a batch of its own'],
    ['PR', 'p_x as select 1\nend\n', 2, 'stray end'],
  ];
  for (const [kind, text, line, what] of cases) {
    const errors = checkScript(kind, text);
    assert.ok(errors.length > 0, what + ': no error found');
    assert.strictEqual(errors[0].line, line, what + ': ' + JSON.stringify(errors));
  }
});

test('valid scripts pass as the runner sends them', () => {
  const cases = [
    // TB: "go" lines in any case are blanked, the rest is one batch.
    ['TB', "if not exists (select 1 from sysobjects where name = 't')\ncreate table t (a int)\nGo\n" +
               "insert into t (a) values (1)\ngo\n"],
    ['OT', "update t set a = N'宫保鸡丁' where a is null\nGO\ndelete from t where a = 0\n"],
    ['FN', 'f_x(@s nvarchar(100))\nreturns nvarchar(100)\nas\nbegin\n  return right(@s, 2)\nend\n'],
    ['FN', "f_t(@s nvarchar(100))\nreturns @r table (v nvarchar(10))\nas\nbegin\n" +
               "  insert into @r select left(@s, 10)\n  return\nend\n"],
    ['PR', '\r\np_x @a int, @b varchar(10) output\r\nas\r\nbegin\r\n  set nocount on\r\n' +
               '  select @b = isnull(max(b), \'\') from t where a = @a\r\nend\r\n'],
  ];
  for (const [kind, text] of cases) assert.deepStrictEqual(checkScript(kind, text), [], kind + ': ' + text);
});

test('positions point into the file, not the text the runner builds', () => {
  // "create procedure " goes before the trimmed text: the first line's columns shift back.
  const at = (aKind, aText) => checkScript(aKind, aText).map((e) => [e.line, e.col])[0];
  assert.deepStrictEqual(at('PR', '  p_x as select 1 from )\n'), [1, 24]);
  assert.deepStrictEqual(at('PR', 'p_x as\nselect 1 from )\n'), [2, 15]);
  assert.deepStrictEqual(at('OT', 'update t set a = 1\ngo\n\nselect 1 from )\n'), [4, 15]);
  assert.deepStrictEqual(at('FN', '\n\n\nf_x() returns int as begin return ( end\n')[0], 4);
});

function writePackage(aRoot, aFiles) {
  const dir = path.join(aRoot, 'sql', '00001');
  fs.mkdirSync(dir, {recursive: true});
  for (const [name, text] of Object.entries(aFiles)) fs.writeFileSync(path.join(dir, name), text);
  return dir;
}

function run(aArgs) {
  return spawnSync(process.execPath, [checker, ...aArgs], {encoding: 'utf8'});
}

test('the command names the file and line and fails', (t) => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tsql-check-'));
  t.after(() => fs.rmSync(root, {recursive: true, force: true}));
  writePackage(root, {
    'manifest.txt': '# order kind version file [object]\n1 TB Ver.180727.1000 01_tables.sql\n' +
                        '2 PR Ver.180727.1000 02_pr_x.sql pr_x\n',
    '01_tables.sql': 'create table a (x int)\ngo\n',
    '02_pr_x.sql': 'pr_x\nas\nbegin\n  select * form a\nend\n',
    'unlisted.sql': 'select 1\n',
  });
  const r = run([path.join(root, 'sql')]);
  assert.strictEqual(r.status, 1, r.stdout + r.stderr);
  assert.match(r.stdout, /02_pr_x\.sql:4:\d+: PR: /);
  assert.match(r.stdout, /unlisted\.sql: no manifest names this script/);
  assert.doesNotMatch(r.stdout, /01_tables\.sql:/);

  fs.writeFileSync(path.join(root, 'sql', '00001', '02_pr_x.sql'), 'pr_x\nas\nbegin\n  select * from a\nend\n');
  fs.rmSync(path.join(root, 'sql', '00001', 'unlisted.sql'));
  const ok = run([path.join(root, 'sql')]);
  assert.strictEqual(ok.status, 0, ok.stdout + ok.stderr);
  assert.match(ok.stdout, /2 scripts of 1 manifests, 0 with errors/);
});

test('a missing parser or an empty folder fails the check', (t) => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tsql-check-'));
  t.after(() => fs.rmSync(root, {recursive: true, force: true}));
  const empty = run([root]);
  assert.strictEqual(empty.status, 2, empty.stdout + empty.stderr);
  assert.match(empty.stderr, /no manifest\.txt/);

  // A copy away from any node_modules folder, with NODE_PATH leading nowhere.
  const copy = path.join(root, 'check_tsql.js');
  fs.copyFileSync(checker, copy);
  const noParser = spawnSync(process.execPath, [copy, root],
                             {encoding: 'utf8', env: {...process.env, NODE_PATH: path.join(root, 'node_modules')}});
  assert.strictEqual(noParser.status, 2, noParser.stdout + noParser.stderr);
  assert.match(noParser.stderr, /cannot load the T-SQL parser/);
});
