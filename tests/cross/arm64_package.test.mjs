// The arm64 package that scripts/package.sh --arch arm64 left: built for a Raspberry Pi's Debian, with
// the amd64 package's contents and dependencies, and what lintian says of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sh, PACKAGE } from '../e2e/deploy.mjs';

const BUILD = resolve(fileURLToPath(new URL('../..', import.meta.url)), process.env.VD_BUILD_DIR || 'build');
const DIR = join(BUILD, 'package');
const debs = {};
const trees = {};

const field = async (arch, name) => (await sh('dpkg-deb', ['-f', debs[arch], name])).stdout.trim();
const contents = async (arch) =>
  (await sh('dpkg-deb', ['-c', debs[arch]])).stdout.split('\n').filter(Boolean)
    .map((l) => { const f = l.split(/\s+/); return `${f[0]} ${f.at(-1)}`; }).sort();

before(async () => {
  const find = () => readdirSync(DIR).filter((f) => f.startsWith(`${PACKAGE}_`) && f.endsWith('.deb'));
  // The amd64 package is the normal build's; packed here if the test command's own run left none.
  if (!find().some((f) => f.endsWith('_amd64.deb'))) await sh('cpack', ['-G', 'DEB'], { cwd: BUILD });
  for (const arch of ['amd64', 'arm64']) {
    const found = find().filter((f) => f.endsWith(`_${arch}.deb`));
    assert.equal(found.length, 1, `one ${arch} package in ${DIR}: ${found}`);
    debs[arch] = join(DIR, found[0]);
    trees[arch] = mkdtempSync(join(tmpdir(), `vd-deb-${arch}-`));
    await sh('dpkg-deb', ['-x', debs[arch], trees[arch]]);
  }
});
after(() => Object.values(trees).forEach((t) => rmSync(t, { recursive: true, force: true })));

test('the package is for arm64, named for its version, and its programs are 64-bit ARM', async () => {
  assert.equal(await field('arm64', 'Architecture'), 'arm64');
  assert.equal(await field('arm64', 'Version'), await field('amd64', 'Version'));
  assert.equal(debs.arm64, join(DIR, `${PACKAGE}_${await field('arm64', 'Version')}_arm64.deb`));
  for (const elf of [`usr/bin/${PACKAGE}`, `usr/lib/${PACKAGE}/web-process-extensions/size_extension.so`]) {
    const { stdout } = await sh('file', ['-b', join(trees.arm64, elf)]);
    assert.match(stdout.trim(), /^ELF 64-bit LSB .*, ARM aarch64,.*, stripped$/, elf);
  }
});

test('it holds what the amd64 package holds and depends on the same packages', async () => {
  assert.deepEqual(await contents('arm64'), await contents('amd64'));
  for (const name of ['Depends', 'Recommends', 'Suggests']) {
    assert.equal(await field('arm64', name), await field('amd64', name), name);
  }
  assert.match(await field('arm64', 'Depends'), /libwebkitgtk-6\.0-4 \(>= [^)]+\)/, 'computed from the binary');
});

test('lintian finds no error or warning', async () => {
  await sh('lintian', ['--fail-on', 'error,warning', debs.arm64]);
});
