// The settings file across an orderly quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { startXvfb, makeDataDir, launch, findWindow, key, waitFor, sleep } from './harness.mjs';

async function withDisplay(t, data) {
  const xvfb = await startXvfb();
  const app = launch({ display: xvfb.display, data });
  t.after(() => {
    app.kill();
    xvfb.stop();
    data.remove();
  });
  const id = await findWindow(xvfb.display);
  // The page opens the store before it mounts; give it the moment it needs.
  await waitFor('the page', () => app.out.stdout.includes('false'), { timeout: 30000 });
  return { xvfb, app, id };
}

test('opening the store without a change, then Ctrl+Q, writes {}', async (t) => {
  const data = makeDataDir();
  const { xvfb, app, id } = await withDisplay(t, data);
  assert.equal(data.read(), null, 'opening creates no file');
  await key(xvfb.display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.equal(data.read(), '{}');
});

test('a value whose save failed reaches the file at the exit save', async (t) => {
  const data = makeDataDir();
  // A directory where the file belongs makes every save fail until the test removes it.
  mkdirSync(data.file, { recursive: true });
  const { xvfb, app, id } = await withDisplay(t, data);
  await key(xvfb.display, id, 'Escape');
  await waitFor('the switch-on', () => /power.*true/.test(app.out.stdout));
  await sleep(500);
  await key(xvfb.display, id, 'Escape');
  await waitFor('the switch-off', () => /power.*false/.test(app.out.stdout));
  await sleep(500);
  rmdirSync(data.file);
  assert.equal(data.read(), null);
  mkdirSync(dirname(data.file), { recursive: true });
  await key(xvfb.display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.deepEqual(JSON.parse(data.read()), { power: false });
  assert.doesNotMatch(app.out.stderr, /failed to save store/);
});
