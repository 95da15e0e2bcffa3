// Start-up failures that used to abort the process, and files dropped on the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { openDisplay, makeDataDir, launch, key, sleep, waitFor, waitForStartScreen, startScreenDrawn } from './harness.mjs';
import { startSite, count } from './guard_helpers.mjs';

const run = promisify(execFile);

test('start-up without a random source or without worker threads ends with 101 and one message', async (t) => {
  const rows = [
    { fault: 'entropy', message: /random source/ },
    { fault: 'threads', message: /thread/ },
  ];
  for (const row of rows) {
    await t.test(row.fault, async () => {
      const data = makeDataDir();
      t.after(() => data.remove());
      const app = launch({ display: null, data, env: { LD_PRELOAD: process.env.VD_FAULT_LIB, VD_FAULT: row.fault } });
      const end = await app.exited;
      assert.deepEqual(end, { code: 101, signal: null }, app.out.stderr);
      const lines = app.out.stderr.trim().split('\n').filter(Boolean);
      assert.equal(lines.length, 1, app.out.stderr);
      assert.match(lines[0], row.message);
    });
  }
});

test('files dragged onto the window are taken by the shell; the page stays', async (t) => {
  const site = await startSite({});
  t.after(() => site.stop());
  const opened = await openDisplay(t);
  const { display, app, data, id } = opened;
  const stdout = () => app.out.stdout;
  await waitForStartScreen(opened);
  // Were it opened, the dropped page would say so.
  const dropped = join(data.root, 'dropped.html');
  writeFileSync(dropped, `<script>fetch('${site.url}/report?k=opened&v=' + encodeURIComponent(location.href))</script>`);
  const drag = (mode) => run(process.env.VD_XDND_DROP, [id, '400', '300', mode, `file://${dropped}`], {
    env: { ...process.env, DISPLAY: display },
  });
  await drag('leave');
  await drag('drop');
  await sleep(1500);
  assert.equal(site.reports.opened, undefined, 'the dropped file was opened in the web view');
  assert.doesNotMatch(app.out.stderr, /refused a navigation/, 'the drop reached the web view');

  // Without an address the switch-on shows the bare content screen.
  await key(display, id, 'Escape');
  await waitFor('the switch-on', async () => !(await startScreenDrawn(opened)));

  // A held Escape repeats its press; it still switches once.
  const toggles = count(stdout(), /power (true|false)/g);
  const xdotool = (...args) => run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  await xdotool('keydown', 'Escape');
  await sleep(1500);
  await xdotool('keyup', 'Escape');
  await waitForStartScreen(opened, { timeout: 10000 });
  await sleep(1000);
  assert.ok(await startScreenDrawn(opened), 'switched on again by a repeat');
  assert.equal(count(stdout(), /power (true|false)/g), toggles + 1, stdout());
  assert.match(stdout(), /power false\s*$/);
});
