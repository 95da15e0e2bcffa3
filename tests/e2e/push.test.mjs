// Settings files written by configuration management while the display runs: a new file renamed into
// place (Ansible, Salt) or the file rewritten in place (rsync --inplace, cat > file).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { renameSync, statSync, writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { openDisplay, key, x, waitFor, waitForStartScreen, waitForStored, sleep, startServer } from './harness.mjs';

const run = promisify(execFile);
const page = (colour) => `<!doctype html><body style="background:${colour}">board</body>`;
const text = (settings) => `${JSON.stringify(settings, null, 4)}\n`;

const WRITES = [
  {
    name: 'renamed into place',
    write(file, content) {
      writeFileSync(`${file}.tmp`, content);
      renameSync(`${file}.tmp`, file);
    },
  },
  {
    name: 'rewritten in place',
    write(file, content) {
      const { ino } = statSync(file);
      writeFileSync(file, content);
      assert.equal(statSync(file).ino, ino, 'the same file, written again');
    },
  },
];

for (const how of WRITES) {
  test(`a settings file ${how.name} while the display is on is shown within seconds, and SIGTERM keeps it`, async (t) => {
    const server = await startServer({ '/before': page('#a00'), '/pushed': page('#0a0') });
    t.after(() => server.stop());
    const gets = (path) => server.hits.filter((h) => h.path === path && h.method === 'GET');
    const store = { autostart: true, url: `${server.url}/before`, intervalMin: '10', intervalTime: 600000 };
    const { app, data } = await openDisplay(t, { store });
    await waitFor('the configured page', () => gets('/before').length >= 1, { timeout: 30000 });
    // The switch-on saves power; the push comes after that write, as a later run of the tool would.
    await waitForStored(data, 'power saved', (settings) => settings.power === true);

    const pushed = text({ autostart: true, url: `${server.url}/pushed`, intervalMin: '', intervalTime: 1500 });
    how.write(data.file, pushed);
    const at = Date.now();
    await waitFor('the pushed address', () => gets('/pushed').length >= 1, { timeout: 5000 });
    const after = Date.now() - at;
    // Loaded again at the pushed period, not the old one of ten minutes.
    await waitFor('loads at the pushed period', () => gets('/pushed').length >= 4, { timeout: 12000 });

    app.proc.kill('SIGTERM');
    assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
    // Written again in the settings format, with the pushed values, not older ones.
    const format = (o) => JSON.stringify(Object.fromEntries(Object.keys(o).sort().map((k) => [k, o[k]])), null, 2);
    assert.equal(data.read(), format(JSON.parse(pushed)), 'the exit save wrote the pushed values in the format');
    assert.doesNotMatch(app.out.stderr, /cannot read store|failed to save store|cannot watch store/, app.out.stderr);
    t.diagnostic(`the pushed address was asked for ${after} ms after the write`);
  });
}

async function type(display, id, ...steps) {
  for (const step of steps) {
    if (step.text !== undefined) await x(display, 'xdotool', ['type', '--delay', '20', step.text]);
    else await key(display, id, step);
    await sleep(150);
  }
}

async function windowImage(display, id) {
  const { stdout } = await run('import', ['-window', id, '-depth', '8', 'rgb:-'], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

// What the window shows once it has stopped changing for `quiet` ms.
async function settledImage(display, id, { quiet = 1000, timeout = 10000 } = {}) {
  let last = await windowImage(display, id);
  let since = Date.now();
  const end = Date.now() + timeout;
  while (Date.now() - since < quiet) {
    if (Date.now() > end) throw new Error('the window kept changing');
    await sleep(100);
    const now = await windowImage(display, id);
    if (!now.equals(last)) {
      last = now;
      since = Date.now();
    }
  }
  return last;
}

test('a push while the settings form holds typed text keeps the text and takes the rest', async (t) => {
  const server = await startServer({ '/saved': page('#a00'), '/typed': page('#00a'), '/pushed': page('#0a0') });
  t.after(() => server.stop());
  const gets = (path) => server.hits.filter((h) => h.path === path && h.method === 'GET');
  const store = { autostart: false, url: `${server.url}/saved`, intervalMin: '10', intervalTime: 600000 };
  const opened = await openDisplay(t, { store });
  const { display, id, app, data } = opened;
  await waitForStartScreen(opened);

  // Tab reaches the settings button first; on the settings screen the order is back, save, autostart,
  // minutes, address. Then back to the save button, where no caret blinks while the screen is compared.
  const typed = `${server.url}/typed`;
  await type(display, id, 'Tab', 'Return');
  await type(display, id, 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'ctrl+a', { text: typed });
  await type(display, id, 'shift+Tab', 'shift+Tab', 'shift+Tab');
  const before = await settledImage(display, id);

  const pushed = { autostart: true, url: `${server.url}/pushed`, intervalMin: '0.05', intervalTime: 3000 };
  WRITES[0].write(data.file, text(pushed));
  await waitFor('the pushed settings in the form', async () => !(await windowImage(display, id)).equals(before), {
    timeout: 5000,
  });
  await settledImage(display, id);

  await type(display, id, 'Return');
  await waitForStored(data, 'the saved settings', (settings) => settings.url === typed);
  assert.deepEqual(JSON.parse(data.read()), { ...pushed, url: typed });

  await key(display, id, 'Escape');
  await waitFor('the typed address shown', () => gets('/typed').length >= 1, { timeout: 15000 });
  await waitFor('loads at the pushed period', () => gets('/typed').length >= 3, { timeout: 15000 });
  assert.equal(gets('/pushed').length, 0, 'the pushed address never replaced the typed one');
  assert.equal(gets('/saved').length, 0);

  app.proc.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.deepEqual(JSON.parse(data.read()), { ...pushed, url: typed, power: true });
});
