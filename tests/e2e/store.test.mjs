// The settings file across an orderly quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { openDisplay, makeDataDir, key, waitFor, waitForStartScreen, startScreenDrawn, sleep } from './harness.mjs';

// The store is open and the page takes keys once it drew its start screen.
async function withPage(t, data) {
  const opened = await openDisplay(t, { data });
  await waitForStartScreen(opened);
  return opened;
}

test('opening the store without a change, then closing the window, writes {}', async (t) => {
  const data = makeDataDir();
  const { display, app, id } = await withPage(t, data);
  assert.equal(data.read(), null, 'opening creates no file');
  // File > Close Window: the last window closed ends the application.
  await key(display, id, 'ctrl+w');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.equal(data.read(), '{}');
});

test('a value whose save failed reaches the file at the exit save', async (t) => {
  const data = makeDataDir();
  // A directory where the file belongs makes every save fail until the test removes it.
  mkdirSync(data.file, { recursive: true });
  const opened = await withPage(t, data);
  const { display, app, id } = opened;
  // Without an address the switch-on shows the bare content screen.
  await key(display, id, 'Escape');
  await waitFor('the switch-on', async () => !(await startScreenDrawn(opened)));
  await sleep(500);
  await key(display, id, 'Escape');
  await waitForStartScreen(opened);
  assert.match(app.out.stdout, /power true[\s\S]*power false/);
  await sleep(500);
  rmdirSync(data.file);
  assert.equal(data.read(), null);
  mkdirSync(dirname(data.file), { recursive: true });
  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.deepEqual(JSON.parse(data.read()), { power: false });
  assert.doesNotMatch(app.out.stderr, /failed to save store/);
});

test('SIGTERM ends the program like Quit, with the exit save', async (t) => {
  const data = makeDataDir();
  const { app } = await withPage(t, data);
  app.proc.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.equal(data.read(), '{}');
});
