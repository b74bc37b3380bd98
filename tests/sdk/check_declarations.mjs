// The page API's declarations say what is really there:
// - every value zunri-desktop.d.ts declares, zunri-desktop.js exports, and nothing more;
// - every object zunri-bridge.d.ts declares on `window` is what the shell's page scripts
//   (src/bridge/js) place: the same members at every level, functions where functions are
//   declared, and the declared literal values (the shell flag, the serialize key, ...).
// The scripts run in a bare JavaScript context with a window of their own; the declarations
// are read with the TypeScript compiler's API.
//
// Usage: node check_declarations.mjs [--source <checkout>]
// Prints one line per check and closes with "N passed, N failed"; exits 1 on any failure.

import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { webcrypto } from 'node:crypto';
import vm from 'node:vm';
import ts from 'typescript';

const here = dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const source = argv[0] === '--source' ? resolve(argv[1]) : resolve(here, '..', '..');
const sdk = join(source, 'sdk');

let passed = 0;
let failed = 0;
const check = (ok, what, detail = '') => {
  if (ok) {
    ++passed;
    console.log(`PASS ${what}`);
  } else {
    ++failed;
    console.log(`FAIL ${what}${detail ? `\n  ${detail}` : ''}`);
  }
};
const sameSet = (a, b) => JSON.stringify([...a].sort()) === JSON.stringify([...b].sort());

const program = ts.createProgram([join(sdk, 'zunri-desktop.d.ts')], {
  strict: true, noEmit: true, target: ts.ScriptTarget.ES2022, lib: ['lib.es2022.d.ts', 'lib.dom.d.ts'], types: [],
});
const problems = ts.getPreEmitDiagnostics(program);
check(problems.length === 0, 'the declarations compile',
      problems.map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n')).join('\n  '));
const checker = program.getTypeChecker();

// 1. The module's values.
const moduleFile = program.getSourceFile(join(sdk, 'zunri-desktop.d.ts'));
const declared = checker.getExportsOfModule(checker.getSymbolAtLocation(moduleFile))
                     .filter((symbol) => symbol.flags & ts.SymbolFlags.Value).map((symbol) => symbol.name);
const module = await import(pathToFileURL(join(sdk, 'zunri-desktop.js')).href);
check(sameSet(declared, Object.keys(module)), 'zunri-desktop.js exports exactly the declared values',
      `declared ${[...declared].sort()}\n  exported ${Object.keys(module).sort()}`);
for (const name of declared) {
  const symbol = checker.getExportsOfModule(checker.getSymbolAtLocation(moduleFile)).find((s) => s.name === name);
  const type = checker.getTypeOfSymbolAtLocation(symbol, moduleFile);
  if (type.isStringLiteral()) check(module[name] === type.value, `${name} is ${JSON.stringify(type.value)}`, `it is ${JSON.stringify(module[name])}`);
  if (type.getCallSignatures().length > 0 || type.getConstructSignatures().length > 0) {
    check(typeof module[name] === 'function', `${name} is a function`);
  }
}

// 2. The objects on window, as the page scripts place them.
const scripts = join(source, 'src', 'bridge', 'js');
const window = { crypto: webcrypto, console, setInterval, clearInterval, setTimeout, clearTimeout };
window.window = window;
const context = vm.createContext(window);
const metadata = JSON.stringify({ windowLabel: 'main', webviewLabel: 'main' });
// The order the shell places them in; the transport, the dialogs, link clicks and drag regions
// add nothing to these objects that a page may use.
for (const name of ['shell_flag.js', 'metadata.js', 'core.js', 'path.js', 'global_api.js']) {
  const text = readFileSync(join(scripts, name), 'utf8').replace('/*@ZUNRI_METADATA@*/', metadata);
  vm.runInContext(text, context, { filename: name });
}

const windowType = checker.getDeclaredTypeOfSymbol(
    checker.resolveName('Window', undefined, ts.SymbolFlags.Type, false));
const ours = windowType.getProperties().filter((p) => p.name.startsWith('__ZUNRI'));
const placed = Object.getOwnPropertyNames(window).filter((name) => name.startsWith('__ZUNRI'));
check(sameSet(ours.map((p) => p.name), placed), 'the declared globals are the ones the scripts place',
      `declared ${ours.map((p) => p.name).sort()}\n  placed ${placed.sort()}`);

function compare(path, value, type) {
  type = checker.getNonNullableType(type);
  if (type.flags & ts.TypeFlags.BooleanLiteral) {
    check(value === (checker.typeToString(type) === 'true'), `${path} is ${checker.typeToString(type)}`, `it is ${value}`);
    return;
  }
  if (type.isStringLiteral()) {
    check(value === type.value, `${path} is ${JSON.stringify(type.value)}`, `it is ${JSON.stringify(value)}`);
    return;
  }
  if (type.isUnion()) {
    const literals = type.types.filter((t) => t.isStringLiteral()).map((t) => t.value);
    if (literals.length === type.types.length) {
      check(literals.includes(value), `${path} is one of ${literals}`, `it is ${JSON.stringify(value)}`);
    }
    return;
  }
  if (type.getCallSignatures().length > 0 || type.getConstructSignatures().length > 0) {
    check(typeof value === 'function', `${path} is a function`, `it is ${typeof value}`);
    return;
  }
  for (const [flag, kind] of [[ts.TypeFlags.String, 'string'], [ts.TypeFlags.Number, 'number'], [ts.TypeFlags.Boolean, 'boolean']]) {
    if (type.flags & flag) {
      check(typeof value === kind, `${path} is a ${kind}`, `it is ${typeof value}`);
      return;
    }
  }
  const members = type.getProperties();
  if (members.length === 0) return;
  if (value === null || typeof value !== 'object') {
    check(false, `${path} is an object`, `it is ${typeof value}`);
    return;
  }
  // Own members only: the shell's internal dispatcher is not enumerable and not declared.
  const actual = Object.keys(value);
  check(sameSet(members.map((m) => m.name), actual), `${path} has the declared members`,
        `declared ${members.map((m) => m.name).sort()}\n  placed ${actual.sort()}`);
  for (const member of members) {
    if (!(member.name in value)) continue;
    compare(`${path}.${member.name}`, value[member.name], checker.getTypeOfSymbol(member));
  }
}
for (const symbol of ours) {
  if (!(symbol.name in window)) continue;
  compare(`window.${symbol.name}`, window[symbol.name], checker.getTypeOfSymbol(symbol));
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
