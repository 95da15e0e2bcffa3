// The window comes back as the operator left it, from a small file beside the settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { EXE, openDisplay, makeDataDir, geometry, startServer, startXvfb, waitFor, x } from './harness.mjs';
import { startKiosk } from './deploy.mjs';

const stateFile = (data) => join(dirname(data.file), 'window-state.json');
const readState = (data) => (existsSync(stateFile(data)) ? JSON.parse(readFileSync(stateFile(data), 'utf8')) : null);
const fullscreen = async (display, id) => /_NET_WM_STATE_FULLSCREEN/.test(await x(display, 'xprop', ['-id', id, '_NET_WM_STATE']));

// Under a compositor that grants full screen: cage, as in the kiosk session. The configured page reports
// the height it is given, which grows in full screen (no title bar, no menu bar).
test('F11 once, and the display comes back full screen at the next start', async (t) => {
  const board = `<!doctype html><body>board<script>
    const report = () => fetch('/size?h=' + innerHeight);
    report();
    onresize = report;</script></body>`;
  const server = await startServer({ '/board': board, '/size': '' });
  t.after(() => server.stop());
  const data = makeDataDir({ autostart: true, url: `${server.url}/board`, intervalMin: '', intervalTime: 60000 });
  const xvfb = await startXvfb();
  t.after(async () => {
    await xvfb.stop();
    data.remove();
  });
  const heights = () => server.hits.filter((h) => h.path === '/size').map((h) => Number(h.query.h));

  const first = await startKiosk({ exe: EXE, data, display: xvfb.display });
  t.after(() => first.kill());
  await waitFor('the page loaded', () => heights().length >= 1, { timeout: 60000 });
  assert.ok(heights()[0] < first.height, `a window with its bars first: ${heights()}`);
  await first.key('F11');
  await waitFor('full screen kept', () => readState(data)?.main?.fullscreen === true);
  const full = await waitFor('the full-screen height', () => heights().at(-1) > heights()[0] && heights().at(-1));
  // Only the page: no menu bar above it, and the menu's shortcuts still work.
  assert.equal(full, first.height, `the page spans the output in full screen: ${heights()}`);
  await first.key('ctrl+q');
  assert.equal((await first.exited).code, 0, first.out.stderr);
  assert.equal(JSON.parse(data.read()).fullscreen, undefined, 'the settings file holds no window state');

  server.hits.length = 0;
  const second = await startKiosk({ exe: EXE, data, display: xvfb.display });
  t.after(() => second.kill());
  await waitFor('the page loaded again', () => heights().length >= 1, { timeout: 60000 });
  assert.equal(heights()[0], full, 'full screen from the start');
  await second.key('ctrl+q');
  assert.equal((await second.exited).code, 0, second.out.stderr);
  assert.equal(readState(data).main.fullscreen, true);
});

test('a state file of garbage leaves the window definition, with one line on standard error', async (t) => {
  const data = makeDataDir();
  mkdirSync(dirname(data.file), { recursive: true });
  writeFileSync(stateFile(data), '{"main": garbage');
  const { display, app, id } = await openDisplay(t, { data });
  const box = await waitFor('the window at its size', async () => {
    const b = await geometry(display, id);
    return b.width > 1 && b;
  });
  // The menu bar comes on top of the 800 x 600 the page gets.
  assert.ok(box.width === 800 && box.height > 600 && box.height < 660, JSON.stringify(box));
  assert.equal(await fullscreen(display, id), false);
  const mentions = app.out.stderr.split('\n').filter((l) => l.includes('window state'));
  assert.equal(mentions.length, 1, app.out.stderr);
  assert.match(mentions[0], /window-state\.json ignored/);
});

// Close Window while the content view still loads: its late events must find nothing of the window gone.
test('the window closed while the content view loads ends the program cleanly', async (t) => {
  const held = [];
  const server = createServer((req, res) => {
    if (!req.url.startsWith('/board')) return res.writeHead(404).end();
    held.push(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((r) => { server.closeAllConnections(); server.close(r); }));
  const url = `http://127.0.0.1:${server.address().port}/board`;
  const { display, app, id } = await openDisplay(t, { store: { autostart: true, url, intervalMin: '', intervalTime: 60000 } });
  await waitFor('the content view asking for the page', () => held.length > 0);
  await x(display, 'xdotool', ['windowfocus', '--sync', id]);
  await x(display, 'xdotool', ['key', '--clearmodifiers', 'ctrl+w']);
  // The answer arrives while the window goes: the view's commit and finish come after its destroy.
  for (const res of held) {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><body>board</body>');
  }
  const ended = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running after 20 s'), 20000))]);
  assert.deepEqual(ended, { code: 0, signal: null }, app.out.stderr);
  assert.doesNotMatch(app.out.stderr, /AddressSanitizer|heap-use-after-free/);
});

// X started straight into the display, with no window manager to grant full screen: the window still
// covers the whole screen from the first start.
test('--fullscreen without a window manager covers the whole screen at start', async (t) => {
  const { display, id } = await openDisplay(t, { args: ['--fullscreen'] });
  const screen = await x(display, 'xwininfo', ['-root']);
  const size = (label, info) => Number(info.match(new RegExp(`${label}:\\s+(\\d+)`))[1]);
  const box = await waitFor('the window at the screen\'s size', async () => {
    const g = await geometry(display, id);
    return g.width === size('Width', screen) && g.height === size('Height', screen) && g;
  }, { timeout: 15000 }).catch(async () => geometry(display, id));
  assert.deepEqual(box, { x: 0, y: 0, width: size('Width', screen), height: size('Height', screen) });
});
