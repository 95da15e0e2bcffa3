// The Debian package: what it holds, what the validators say of it, and an install, start and removal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, existsSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startXvfb, makeDataDir, findWindow, key } from './harness.mjs';
import { sh, spawnProgram, PACKAGE, APP_ID, isRoot } from './deploy.mjs';

const BUILD = process.env.VD_BINARY_DIR;
const DESKTOP = `usr/share/applications/${APP_ID}.desktop`;
const METAINFO = `usr/share/metainfo/${APP_ID}.metainfo.xml`;
const AUTOSTART = `usr/share/${PACKAGE}/autostart/${APP_ID}.desktop`;
const EXPECTED = [
  `usr/bin/${PACKAGE}`,
  DESKTOP,
  METAINFO,
  `usr/share/icons/hicolor/32x32/apps/${APP_ID}.png`,
  `usr/share/icons/hicolor/128x128/apps/${APP_ID}.png`,
  `usr/share/icons/hicolor/128x128@2/apps/${APP_ID}.png`,
  `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
  AUTOSTART,
  `usr/lib/systemd/user/${PACKAGE}.service`,
  // Loaded by the content's web processes, which tell their size through it.
  `usr/lib/${PACKAGE}/web-process-extensions/size_extension.so`,
  `usr/share/doc/${PACKAGE}/changelog.gz`,
  `usr/share/doc/${PACKAGE}/copyright`,
  `usr/share/doc/${PACKAGE}/README.md`,
  ...['off.service', 'off.timer', 'on.service', 'on.timer'].map((f) => `usr/share/doc/${PACKAGE}/examples/${PACKAGE}-${f}`),
  `usr/share/man/man1/${PACKAGE}.1.gz`,
].sort();

let deb;
let tree;

before(async () => {
  // Packs what the normal build made; nothing is compiled again.
  const dir = join(BUILD, 'package');
  rmSync(dir, { recursive: true, force: true });
  await sh('cpack', ['-G', 'DEB'], { cwd: BUILD });
  const debs = readdirSync(dir).filter((f) => f.endsWith('.deb'));
  assert.equal(debs.length, 1, `one package in ${dir}: ${debs}`);
  deb = join(dir, debs[0]);
  tree = mkdtempSync(join(tmpdir(), 'vd-deb-'));
  await sh('dpkg-deb', ['-x', deb, tree]);
});
after(() => tree && rmSync(tree, { recursive: true, force: true }));

test('the package holds the program, its desktop files and icons, and its dependencies from the binary', async () => {
  const { stdout } = await sh('dpkg-deb', ['-c', deb]);
  const files = stdout.split('\n').filter((l) => l && !l.startsWith('d')).map((l) => l.split(/\s+/).pop().replace(/^\.\//, ''));
  assert.deepEqual(files.sort(), EXPECTED);
  assert.match(stdout, new RegExp(`^-rwxr-xr-x root/root .* ./usr/bin/${PACKAGE}$`, 'm'));

  const field = async (name) => (await sh('dpkg-deb', ['-f', deb, name])).stdout.trim();
  assert.equal(await field('Package'), PACKAGE);
  assert.match(await field('Depends'), /libwebkitgtk-6\.0-4 \(>= [^)]+\)/, 'computed from the binary');
  assert.match(await field('Recommends'), /gstreamer1\.0-libav/);

  for (const [size, dir] of [[32, '32x32'], [128, '128x128'], [256, '128x128@2']]) {
    const { stdout: dims } = await sh('identify', ['-format', '%wx%h', join(tree, `usr/share/icons/hicolor/${dir}/apps/${APP_ID}.png`)]);
    assert.equal(dims, `${size}x${size}`, dir);
  }
  const desktop = readFileSync(join(tree, DESKTOP), 'utf8');
  assert.match(desktop, new RegExp(`^Icon=${APP_ID}$`, 'm'));
  assert.match(desktop, new RegExp(`^Exec=${PACKAGE}$`, 'm'));
});

test('desktop-file-validate and appstreamcli find no error, lintian no error or warning', async () => {
  await sh('desktop-file-validate', [join(tree, DESKTOP), join(tree, AUTOSTART)]);
  await sh('appstreamcli', ['validate', '--no-net', join(tree, METAINFO)]);
  await sh('lintian', ['--fail-on', 'error,warning', deb]);
});

test('installed with apt, the units verify, the program starts, quits with 0, and goes again with the package', { skip: !isRoot && 'needs root for apt' }, async (t) => {
  const apt = (...args) => sh('apt-get', ['-y', '-q', '-o', 'DPkg::Lock::Timeout=120', ...args], {
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
  });
  await apt('install', deb);
  let installed = true;
  t.after(async () => installed && (await apt('purge', PACKAGE).catch(() => {})));
  assert.ok(existsSync(`/usr/bin/${PACKAGE}`));

  const xvfb = await startXvfb();
  const data = makeDataDir();
  const app = spawnProgram(`/usr/bin/${PACKAGE}`, [], {
    PATH: process.env.PATH, HOME: data.root, XDG_DATA_HOME: join(data.root, 'data'), XDG_RUNTIME_DIR: data.root,
    DISPLAY: xvfb.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1',
  });
  t.after(async () => {
    app.kill();
    await xvfb.stop();
    data.remove();
  });
  // The user unit and the example timers as installed, their programs there: systemd finds nothing to
  // say of them (it warns and still exits with 0 for a line it ignores).
  const units = [`/usr/lib/systemd/user/${PACKAGE}.service`, ...EXPECTED.filter((f) => f.includes('/examples/')).map((f) => `/${f}`)];
  const verified = await sh('systemd-analyze', ['--user', 'verify', ...units], { env: { ...process.env, XDG_RUNTIME_DIR: data.root } });
  assert.equal(verified.stdout + verified.stderr, '');

  const id = await findWindow(xvfb.display);
  await key(xvfb.display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);

  await apt('purge', PACKAGE);
  installed = false;
  const status = await sh('dpkg-query', ['-W', '-f=${Status}', PACKAGE]).then((r) => r.stdout, () => 'unknown');
  assert.doesNotMatch(status, /ok installed|config-files/);
  for (const file of EXPECTED) assert.ok(!existsSync(`/${file}`), `/${file} is gone`);
});
