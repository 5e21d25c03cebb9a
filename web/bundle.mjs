// Puts the page's script together: the modules of web/src/, ES modules that
// the tests import in Node, become one classic script, which a browser runs
// from a page opened from disk too (it refuses module imports there).
//
//   node web/bundle.mjs ENTRY OUTPUT
//
// Each module is wrapped in a function of its own, which returns its
// exports; a module comes after those it imports, and the entry last. The
// modules keep to the forms this understands, and anything else stops it:
//   import {a, b} from './module.mjs';            (on one line)
//   export function|async function|const|let|class name ...
import fs from 'node:fs';
import path from 'node:path';

const [entry, output] = process.argv.slice(2);
if (!entry || !output) {
  console.error('usage: node bundle.mjs ENTRY OUTPUT');
  process.exit(2);
}

function fail(where, words) {
  console.error(`${where}: ${words}`);
  process.exit(1);
}

const importLine = /^import\s*\{([^}]*)\}\s*from\s*'(\.\/[\w-]+\.mjs)';\s*$/;
const exportLine = /^export\s+(?:async\s+function|function|const|let|class)\s+([A-Za-z_$][\w$]*)/;

// The module's variable in the script.
const variable = (file) => `module_${path.basename(file, '.mjs').replace(/\W/g, '_')}`;

const modules = new Map();  // by file, in the order they go into the script
const names = new Map();    // module variable -> file

function load(file, importers) {
  if (modules.has(file)) {
    return;
  }
  if (importers.includes(file)) {
    fail(file, `imports itself through ${importers.slice(importers.indexOf(file)).join(' -> ')}`);
  }
  if (names.has(variable(file)) && names.get(variable(file)) !== file) {
    fail(file, `has the name of ${names.get(variable(file))}`);
  }
  names.set(variable(file), file);
  const imports = [];
  const exports = [];
  const lines = fs.readFileSync(file, 'utf8').split('\n').map((line, index) => {
    const where = `${file}:${index + 1}`;
    const imported = importLine.exec(line);
    if (imported) {
      const from = path.resolve(path.dirname(file), imported[2]);
      const bindings = imported[1].split(',').map((name) => name.trim()).filter(Boolean).map((binding) => {
        const [name, local = name] = binding.split(/\s+as\s+/);
        return {name, local};
      });
      imports.push({from, bindings, where});
      return `const {${bindings.map(({name, local}) => name === local ? name : `${name}: ${local}`).join(', ')}} = ` +
        `${variable(from)};`;
    }
    if (/^import\b/.test(line)) {
      fail(where, 'an import other than "import {...} from \'./module.mjs\';" on one line');
    }
    const exported = exportLine.exec(line);
    if (exported) {
      exports.push(exported[1]);
      return line.replace(/^export\s+/, '');
    }
    if (/^export\b/.test(line)) {
      fail(where, 'an export other than of a function, class, const or let');
    }
    return line;
  });
  for (const {from} of imports) {
    load(from, [...importers, file]);
  }
  // As the module would fail to link in a browser or Node.
  for (const {from, bindings, where} of imports) {
    for (const {name} of bindings) {
      if (!modules.get(from).exports.includes(name)) {
        fail(where, `${path.basename(from)} exports no ${name}`);
      }
    }
  }
  modules.set(file, {lines, exports});
}

load(path.resolve(entry), []);

const parts = [
  `// The page's script, put together from ${path.basename(entry)} and the modules it imports`,
  '// (web/src/) by web/bundle.mjs.',
  '(function () {',
  '\'use strict\';',
];
for (const [file, {lines, exports}] of modules) {
  while (lines.length > 0 && lines[lines.length - 1] === '') {
    lines.pop();
  }
  parts.push('', `// --- ${path.basename(file)}`, `const ${variable(file)} = (function () {`, ...lines,
      `return {${exports.join(', ')}};`, '})();');
}
parts.push('})();', '');
fs.writeFileSync(output, parts.join('\n'));
