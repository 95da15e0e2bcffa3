// The real executable: its window, the rendered page, quitting, and a start-up failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  openDisplay, makeDataDir, launch, x, geometry, pixel, key, screenshot, outputDir, waitFor,
} from './harness.mjs';

const BACKGROUND = [0xd2, 0xd6, 0xde];
const close = (a, b) => a && a.every((v, i) => Math.abs(v - b[i]) <= 2);

test('the window opens with the page, and Ctrl+Q ends it with status 0', async (t) => {
  const { display, app, id } = await openDisplay(t);
  // Mapped windows may still get their size a moment later.
  const box = await waitFor('the window at its size', async () => {
    const b = await geometry(display, id);
    return b.width > 1 && b;
  });
  assert.equal(box.width, 800, `window width, ${JSON.stringify(box)}`);
  // The menu bar comes on top of the 800 x 600 the page gets.
  assert.ok(box.height > 600 && box.height < 660, `window height, ${JSON.stringify(box)}`);
  assert.match(await x(display, 'xprop', ['-id', id, '_NET_WM_ICON']), /Icon \(32 x 32\)/, 'the window icon');

  // The body's background shows left of the power button once the page and its stylesheet are in.
  const probe = [box.x + 20, box.y + Math.round(box.height / 2)];
  await waitFor('the page background', async () => close(await pixel(display, ...probe), BACKGROUND), {
    timeout: 30000,
    every: 250,
  }).catch(async (error) => {
    await screenshot(display, join(outputDir(), 'host-window-failed.png'));
    throw error;
  });
  await screenshot(display, join(outputDir(), 'host-window.png'));

  await key(display, id, 'ctrl+q');
  const end = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('timeout'), 15000).unref())]);
  assert.deepEqual(end, { code: 0, signal: null }, `exit after Ctrl+Q; stderr: ${app.out.stderr}`);
});

test('without a display the start-up fails with status 101 and one message', async (t) => {
  const data = makeDataDir();
  t.after(() => data.remove());
  const app = launch({ display: null, data, env: { GDK_BACKEND: 'x11' } });
  const end = await app.exited;
  assert.equal(end.code, 101);
  const lines = app.out.stderr.trim().split('\n').filter(Boolean);
  assert.equal(lines.length, 1, app.out.stderr);
  assert.match(lines[0], /cannot open a display/);
});
