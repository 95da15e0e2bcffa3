// Settings files the store cannot use as they are: nothing the operator had is lost, and a save that
// fails says so on the settings screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { readdirSync, readFileSync, writeFileSync, mkdirSync, symlinkSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { openDisplay, makeDataDir, key, x, windowImage, screenshot, outputDir, waitFor, waitForStartScreen, sleep } from './harness.mjs';

const run = promisify(execFile);

// The page has read its settings once it drew its start screen.
async function withPage(t, data) {
  const opened = await openDisplay(t, { data });
  await waitForStartScreen(opened);
  return opened;
}

// Pixels of the save-failed message's red (#dd4b39) inside the window.
async function redPixels(display, id) {
  const { data } = await windowImage(display, id);
  let count = 0;
  for (let i = 0; i + 2 < data.length; i += 3) {
    if (data[i] > 190 && data[i + 1] > 50 && data[i + 1] < 110 && data[i + 2] > 30 && data[i + 2] < 90) count++;
  }
  return count;
}

test('a file with a trailing comma is kept beside the new one after Ctrl+Q', async (t) => {
  const original = '{\n  "url": "https://board.example/",\n  "intervalMin": "5",\n}';
  const data = makeDataDir(original);
  const { display, app, id } = await withPage(t, data);
  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);

  const dir = dirname(data.file);
  // The web views' own data (cookies, storage) lives beside the settings.
  assert.deepEqual(readdirSync(dir).sort(), ['store.json', 'store.json.unreadable-1', 'web']);
  assert.equal(readFileSync(join(dir, 'store.json.unreadable-1'), 'utf8'), original);
  assert.equal(data.read(), '{}');
  assert.match(app.out.stderr, /cannot read store .*store\.json: the store file does not hold a JSON object; starting empty/);
  assert.match(app.out.stderr, /kept the unreadable store .*store\.json as .*store\.json\.unreadable-1/);
});

// A FIFO would block a reader that opens it, and a folder cannot be read as a file: the display starts
// empty all the same, says so, and quits in order. SIGTERM ends it too, as systemd stops it.
for (const odd of [
  { name: 'a FIFO', make: (file) => run('mkfifo', [file]), says: 'a FIFO', stop: 'ctrl+q' },
  { name: 'a directory', make: (file) => mkdirSync(file), says: 'a directory', stop: 'ctrl+q' },
  // A link to an endless device: reading it would never end.
  { name: 'a device', make: (file) => symlinkSync('/dev/zero', file), says: 'a device', stop: 'ctrl+q' },
  { name: 'a FIFO (stopped with SIGTERM)', make: (file) => run('mkfifo', [file]), says: 'a FIFO', stop: 'SIGTERM' },
]) {
  test(`${odd.name} at the settings path starts the display empty and lets it quit`, { timeout: 60000 }, async (t) => {
    const data = makeDataDir();
    mkdirSync(dirname(data.file), { recursive: true });
    await odd.make(data.file);
    const { display, app, id } = await withPage(t, data);
    assert.match(app.out.stderr, new RegExp(`cannot read store .*store\\.json: the store file is ${odd.says}\\b.*; starting empty`));
    if (odd.stop === 'SIGTERM') app.proc.kill('SIGTERM');
    else await key(display, id, odd.stop);
    const ended = await Promise.race([app.exited, sleep(15000).then(() => 'still running 15 s after the quit')]);
    assert.deepEqual(ended, { code: 0, signal: null }, app.out.stderr);
  });
}

test('a save on a full disk shows its failure on the settings screen and leaves the old file', async (t) => {
  const old = { url: 'https://old.example/', autostart: false, intervalMin: '5', intervalTime: 300000 };
  const data = makeDataDir();
  const dir = dirname(data.file);
  mkdirSync(dir, { recursive: true });
  let mounted = false;
  // Lazily when busy (the program still running after a failed step): the mount never outlives the test.
  const unmount = async () => {
    if (!mounted) return;
    await run('umount', [dir]).catch(() => run('umount', ['-l', dir]));
    mounted = false;
  };
  // Registered before anything else can fail; the harness's clean-up removes the folder, so the
  // mount must go first there too.
  const remove = data.remove;
  data.remove = () => {};
  t.after(async () => {
    await unmount();
    remove();
  });
  try {
    await run('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', dir]);
    mounted = true;
  } catch (error) {
    t.skip(`cannot mount a small tmpfs here: ${error.message}`);
    remove();
    return;
  }
  writeFileSync(data.file, JSON.stringify(old, null, 2));
  const before = data.read();
  try {
    writeFileSync(join(dir, 'filler'), Buffer.alloc(1024 * 1024));
  } catch (error) {
    assert.equal(error.code, 'ENOSPC');
  }

  const { display, app, id } = await withPage(t, data);
  // Tab reaches the settings button first; there the order is back, save, autostart, minutes, address.
  for (const step of ['Tab', 'Return', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab']) {
    await key(display, id, step);
    await sleep(150);
  }
  await x(display, 'xdotool', ['type', '--delay', '20', 'https://new.example/']);
  await sleep(300);
  assert.equal(await redPixels(display, id), 0, 'no message before the save');
  for (const step of ['shift+Tab', 'shift+Tab', 'shift+Tab', 'Return']) {
    await key(display, id, step);
    await sleep(150);
  }
  await waitFor('the save-failed message', async () => (await redPixels(display, id)) > 20, { timeout: 10000 });
  await screenshot(display, join(outputDir(), 'files-save-failed.png'));
  assert.equal(data.read(), before, 'the old file is intact');
  assert.deepEqual(readdirSync(dir).sort(), ['filler', 'store.json', 'web'], 'no temporary file is left');

  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.match(app.out.stderr, /failed to save store .*store\.json with error No space left on device/);
  assert.equal(data.read(), before);
});
