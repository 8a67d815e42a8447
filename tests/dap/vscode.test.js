// The VS Code extension's files: what package.json names exists, and the
// .lea grammar marks mnemonics, registers, numbers and comments of the text
// kivctl disasm --lea writes. Oniguruma's leading (?i) becomes JavaScript's
// i flag; the rest of the patterns read the same in both.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const EXT = path.join(process.env.KIV_TEST_DAP, '..', '..', 'editors', 'vscode');
const pkg = JSON.parse(fs.readFileSync(path.join(EXT, 'package.json'), 'utf8'));
const grammar = JSON.parse(fs.readFileSync(path.join(EXT, 'syntaxes', 'lea.tmLanguage.json'), 'utf8'));

function regex(pattern) {
  const i = pattern.startsWith('(?i)');
  return new RegExp(i ? pattern.slice(4) : pattern, i ? 'gi' : 'g');
}

// The texts one repository rule marks in `line`; the comment rule, first
// in the grammar, takes the rest of the line from its ";" before the others.
function marks(rule, line) {
  if (rule !== 'comment') line = line.replace(/;.*$/, '');
  const r = grammar.repository[rule];
  const patterns = r.patterns ? r.patterns.map(p => p.match) : [r.match];
  return patterns.flatMap(p => [...line.matchAll(regex(p))].map(m => m[0]));
}

test('package.json names files that exist and the kiv-lea debugger', () => {
  assert.ok(fs.existsSync(path.join(EXT, pkg.main)));
  for (const g of pkg.contributes.grammars) assert.ok(fs.existsSync(path.join(EXT, g.path)));
  for (const l of pkg.contributes.languages) assert.ok(fs.existsSync(path.join(EXT, l.configuration)));
  const dbg = pkg.contributes.debuggers[0];
  assert.equal(dbg.type, 'kiv-lea');
  const snippets = dbg.configurationSnippets.map(s => s.body);
  assert.ok(snippets.some(b => b.simulated === true), 'a snippet for the simulated target');
  assert.ok(snippets.some(b => typeof b.port === 'string'), 'a snippet for a board');
});

test('the grammar marks mnemonics, registers, numbers and comments', () => {
  const line = '3C1C: MOVE.L  BA4,*AR0(IR0)++  || NOP  .  || ADD.L  BA4,BA5,BA5 ; the loop';
  assert.deepEqual(marks('mnemonic', line), ['MOVE.L', 'NOP', 'ADD.L']);
  assert.deepEqual(marks('register', line), ['BA4', 'AR0', 'IR0', 'BA4', 'BA5', 'BA5']);
  assert.deepEqual(marks('comment', line), ['; the loop']);
  assert.deepEqual(marks('address', line).map(s => s.trim()), ['3C1C:']);
  assert.deepEqual(marks('number', 'MOVE.W  #0x1234,IR0'), ['#0x1234']);
  assert.deepEqual(marks('mnemonic', 'MOVE.W #0x8,LxCT[LPTR]'), ['MOVE.W']);
  assert.deepEqual(marks('register', 'MOVE.W #0x8,LxCT[LPTR]'), ['LxCT', 'LPTR']);
  assert.deepEqual(marks('mnemonic', 'BRK.DSTU'), ['BRK.DSTU']);
  assert.deepEqual(marks('directive', '      .word 7FFFFFFE   ; NOP'), ['.word']);
});
