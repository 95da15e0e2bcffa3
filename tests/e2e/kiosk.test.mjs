// The kiosk session: the program alone under cage, on GTK's Wayland backend.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import {
  EXE, makeDataDir, startServer, startXvfb, waitFor, waitForStartScreen, waitForStored, x, cursorImage,
} from './harness.mjs';
import { middle, near, GREEN } from './survive_helpers.mjs';
import { startKiosk } from './deploy.mjs';

const PERIOD = 1000;

test('under cage the display fills the output, shows and reloads the page, and Escape and Ctrl+Q work', async (t) => {
  // The page tells the server the size it was given.
  const board = `<!doctype html><body style="margin:0;background:#0a0">board<script>
    fetch('/size?w=' + innerWidth + '&h=' + innerHeight);</script></body>`;
  const server = await startServer({ '/board': board, '/size': '' });
  t.after(() => server.stop());
  const url = `${server.url}/board`;
  const data = makeDataDir({ autostart: true, url, intervalMin: '', intervalTime: PERIOD, power: false });
  const xvfb = await startXvfb();
  // The client's own trace of its Wayland requests shows the idle inhibit come and go.
  const kiosk = await startKiosk({ exe: EXE, data, display: xvfb.display, env: { WAYLAND_DEBUG: 'client' } });
  t.after(async () => {
    kiosk.kill();
    await kiosk.exited;
    await xvfb.stop();
    data.remove();
  });
  const loads = () => server.hits.filter((h) => h.path === '/board' && h.method === 'GET').length;

  await waitFor('the page reloaded', () => loads() >= 3, { timeout: 60000 }).catch((error) => {
    error.message += `; stderr: ${kiosk.out.stderr}`;
    throw error;
  });
  assert.ok(near(await middle(xvfb.display, kiosk.window), GREEN), 'the page on the output');
  // The page came up and read its settings: the autostart switched it on, and that is stored.
  await waitForStored(data, 'the switch-on stored', (s) => s.power === true && s.url === url);
  const size = server.hits.find((h) => h.path === '/size').query;
  // The page spans cage's output, beyond the 800 x 600 of the window definition.
  assert.equal(Number(size.w), kiosk.width, JSON.stringify(size));
  assert.ok(Number(size.h) > 600 && Number(size.h) < kiosk.height, JSON.stringify(size));

  // Held on the window's surface while the display is on, gone once it is off.
  const inhibitor = kiosk.out.stderr.match(/-> zwp_idle_inhibit_manager_v1@\d+\.create_inhibitor\(new id zwp_idle_inhibitor_v1@(\d+), wl_surface@\d+\)/);
  assert.ok(inhibitor, 'no idle inhibitor while the display is on');
  const released = () => kiosk.out.stderr.slice(inhibitor.index).includes(`-> zwp_idle_inhibitor_v1@${inhibitor[1]}.destroy()`);

  // The pointer goes at rest on Wayland too: cage shows its client's cursor on the X server it runs on.
  const shown = async () => /^shown/.test(await cursorImage(xvfb.display));
  await x(xvfb.display, 'xdotool', ['mousemove', '300', '300']);
  await waitFor('the pointer hidden', async () => (await cursorImage(xvfb.display)) === 'blank', { timeout: 15000 });
  await x(xvfb.display, 'xdotool', ['mousemove', '340', '300']);
  await waitFor('the pointer back at a movement', shown, { timeout: 5000 });
  await waitFor('the pointer hidden again', async () => (await cursorImage(xvfb.display)) === 'blank', { timeout: 15000 });
  assert.ok(!released(), 'the idle inhibitor went while the display was on');

  await kiosk.key('Escape');
  await waitForStartScreen({ display: xvfb.display, id: kiosk.window }, { timeout: 10000 });
  assert.match(kiosk.out.stdout, /power false/);
  await waitFor('the idle inhibitor released', released);
  await waitFor('the pointer shown on the start screen', shown, { timeout: 5000 });
  await waitForStored(data, 'power stored as off', (s) => s.power === false);
  // Removed here, the settings file comes back only through the exit save.
  rmSync(data.file);
  await kiosk.key('ctrl+q');
  assert.deepEqual(await kiosk.exited, { code: 0, signal: null }, kiosk.out.stderr);
  assert.ok(existsSync(data.file), 'the exit save wrote the settings');
  assert.deepEqual(JSON.parse(data.read()), { autostart: true, url, intervalMin: '', intervalTime: PERIOD, power: false });
  // X11-only parts, the window icon among them, stay out of the way on Wayland. (Lines with a time
  // stamp in brackets are the Wayland trace.)
  const own = kiosk.out.stderr.split('\n').filter((line) => !/^\[\s*\d+\.\d+\]/.test(line));
  assert.doesNotMatch(own.join('\n'), /CRITICAL|X11|Xlib/i);
});
