// Fails when includes go round in a circle: between units (a header and its source together) or between
// folders. Includes are read as the project writes them, relative to src/.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';

const root = process.argv[2] ?? join(dirname(new URL(import.meta.url).pathname), '..');
const src = join(root, 'src');

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* files(path);
    else if (/\.(cpp|hpp|hpp\.in)$/.test(name)) yield path;
  }
}

const unitOf = (path) => path.replace(/\.(cpp|hpp|hpp\.in)$/, '');
const units = new Map(); // unit -> set of units it includes
const folders = new Map(); // folder -> set of folders it includes
const add = (map, from, to) => (map.get(from) ?? map.set(from, new Set()).get(from)).add(to);

for (const path of files(src)) {
  const from = unitOf(relative(src, path));
  if (!units.has(from)) units.set(from, new Set());
  for (const [, target] of readFileSync(path, 'utf8').matchAll(/^\s*#\s*include\s*"([^"]+)"/gm)) {
    const to = unitOf(target);
    if (to === from) continue;
    add(units, from, to);
    if (dirname(to) !== dirname(from)) add(folders, dirname(from), dirname(to));
  }
}

// Each circle once, as the path that closes it.
function circles(graph) {
  const found = [];
  const state = new Map(); // 1 while on the path, 2 once done
  const path = [];
  const visit = (node) => {
    state.set(node, 1);
    path.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 1) found.push([...path.slice(path.indexOf(next)), next].join(' -> '));
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(node, 2);
  };
  for (const node of [...graph.keys()].sort()) if (!state.has(node)) visit(node);
  return found;
}

const problems = [
  ...circles(units).map((c) => `units include each other: ${c}`),
  ...circles(folders).map((c) => `folders include each other: ${c}`),
];
for (const problem of problems) console.error(problem);
process.exit(problems.length ? 1 : 0);
