// As an operator would: settings entered with the keyboard, saved, and in force after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  openDisplay, makeDataDir, x, key, screenshot, outputDir, waitFor, waitForStartScreen, waitForStored, sleep, startServer,
} from './harness.mjs';
import { middle, near, BLUE } from './survive_helpers.mjs';

async function type(display, id, ...steps) {
  for (const step of steps) {
    if (step.text !== undefined) await x(display, 'xdotool', ['type', '--delay', '20', step.text]);
    else await key(display, id, step);
    await sleep(150);
  }
}

test('settings typed on the settings screen survive a restart and switch the display on', async (t) => {
  const server = await startServer({ '/board': '<!doctype html><body style="margin:0;background:#00a">board</body>' });
  t.after(() => server.stop());
  const url = `${server.url}/board`;
  const data = makeDataDir();
  const first = await openDisplay(t, { data: { ...data, remove() {} } });
  await waitForStartScreen(first);

  // Tab reaches the settings button first; on the settings screen the order is back, save,
  // autostart, minutes, address.
  await type(first.display, first.id, 'Tab', 'Return');
  await type(first.display, first.id, 'Tab', 'Tab', 'Tab', 'space', 'Tab', { text: '0.05' }, 'Tab', { text: url });
  await screenshot(first.display, join(outputDir(), 'operator-settings.png'));
  await type(first.display, first.id, 'shift+Tab', 'shift+Tab', 'shift+Tab', 'Return');
  await waitFor('the saved settings', () => {
    const text = data.read();
    return text && JSON.parse(text).url === url;
  });
  assert.deepEqual(JSON.parse(data.read()), { url, autostart: true, intervalMin: '0.05', intervalTime: 3000 });

  await key(first.display, first.id, 'ctrl+q');
  assert.equal((await first.app.exited).code, 0);
  assert.equal(server.hits.length, 0, 'nothing is shown before the display is switched on');

  const second = await openDisplay(t, { data });
  await waitFor('the board shown at start', async () => near(await middle(second.display, second.id), BLUE), { timeout: 30000 });
  assert.ok(server.hits.some((h) => h.path === '/board'));
  // The stored autostart was read, and the page switched itself on and stored that.
  await waitForStored(data, 'the switch-on stored', (s) => s.autostart === true && s.power === true);
  await screenshot(second.display, join(outputDir(), 'operator-board.png'));
  await key(second.display, second.id, 'Escape');
  await waitForStartScreen(second, { timeout: 10000 });
  assert.match(second.app.out.stdout, /power false/);
  await key(second.display, second.id, 'ctrl+q');
  assert.equal((await second.app.exited).code, 0);
  assert.equal(JSON.parse(data.read()).power, false);
});
