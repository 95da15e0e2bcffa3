// The screen's own power at night, driven over the session bus: under Xvfb, which has no DPMS and no
// CEC adapter, the window goes black with the pointer hidden; ticks pause, the screen saver's hold is
// given back, and a key press or a click wakes it with the page asked for at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  IDENTIFIER, openDisplay, startServer, geometry, pixel, key, x, waitFor, sleep, screenshot, outputDir, cursorImage,
} from './harness.mjs';
import { startBus } from './bus.mjs';

const GREEN = [0x1e, 0x7a, 0x3c];
const BLACK = [0, 0, 0];
const near = (c, want) => c && c.every((v, i) => Math.abs(v - want[i]) <= 3);
const PERIOD = 8000;

const saver = (display) => x(display, process.env.VD_SAVER_STATE, []).then((s) => s.trim());
const readStatus = (data) => {
  try {
    return JSON.parse(readFileSync(join(data.root, IDENTIFIER, 'status.json'), 'utf8'));
  } catch {
    return null;
  }
};

test('screen-off under Xvfb: black, no loads for three periods, the saver let on; a key press, a click or screen-on wakes it and loads at once', async (t) => {
  const bus = await startBus();
  t.after(() => bus.stop());
  const server = await startServer({ '/board': `<!doctype html><body style="margin:0;background:#1e7a3c">board</body>` });
  t.after(() => server.stop());
  const url = `${server.url}/board`;
  const store = { autostart: true, url, intervalMin: '', intervalTime: PERIOD, power: true };
  const { display, app, data, id } = await openDisplay(t, { store, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  const box = await waitFor('the window at its size', async () => {
    const b = await geometry(display, id);
    return b.width > 1 && b;
  });
  const centre = [box.x + Math.round(box.width / 2), box.y + Math.round(box.height / 2)];
  const middle = () => pixel(display, ...centre);
  const gets = () => server.hits.filter((h) => h.path === '/board').length;
  const failed = (name) => async (error) => {
    await screenshot(display, join(outputDir(), `${name}.png`));
    error.message += ` (screen in ${name}.png); stderr:\n${app.out.stderr}`;
    throw error;
  };
  await waitFor('the board drawn', async () => near(await middle(), GREEN), { timeout: 30000, every: 250 });
  await x(display, 'xset', ['s', '2', '2']);
  await x(display, 'xset', ['s', 'noblank']);
  await sleep(3500);
  assert.equal(await saver(display), 'off', 'the saver held off while the screen is on');

  // Each round wakes it another way; what wakes it does nothing else, Escape included.
  const wakes = [
    ['Escape', () => key(display, id, 'Escape')],
    ['a click', async () => {
      await x(display, 'xdotool', ['mousemove', '--sync', String(centre[0]), String(centre[1])]);
      await x(display, 'xdotool', ['click', '1']);
    }],
    ['screen-on', () => bus.action('screen-on')],
  ];
  for (const [name, wake] of wakes) {
    const lines = app.out.stderr.split('\n').length;
    await bus.action('screen-off');
    const said = () => app.out.stderr.split('\n').slice(lines - 1).filter(Boolean);
    await waitFor(`the line of the way taken (${name})`, () => said().length > 0);
    assert.deepEqual(said(), [
      'vellmark: the screen is off: the window is black, the pointer hidden (no way to switch the output off here)',
    ]);
    await waitFor('black', async () => near(await middle(), BLACK), { timeout: 5000 }).catch(failed('screen-off'));
    assert.equal(readStatus(data)?.screen, 'off');
    assert.equal(readStatus(data)?.screen_way, 'black window');
    await x(display, 'xdotool', ['mousemove', '--sync', String(centre[0] + 5), String(centre[1] + 5)]);
    await waitFor('the pointer hidden over the black window', async () => (await cursorImage(display)) === 'blank',
      { timeout: 5000 });

    const off = gets();
    // No server request for three periods, and the saver comes on, its hold given back.
    await sleep(3 * PERIOD);
    assert.equal(gets(), off, `the board was asked for while the screen was off (${name})`);
    assert.equal(await saver(display), 'on', 'the screen hold was kept while off');
    assert.ok(near(await middle(), BLACK), 'black throughout');

    const woken = Date.now();
    await wake();
    await waitFor(`the board asked for at once (${name})`, () => gets() > off, { timeout: 2000 }).catch(failed('screen-wake'));
    assert.ok(server.hits.findLast((h) => h.path === '/board').at - woken < 2000);
    await waitFor('the board drawn again', async () => near(await middle(), GREEN), { timeout: 10000 });
    assert.equal(readStatus(data)?.screen, 'on');
    assert.equal(readStatus(data)?.on, true, `the display stayed on (${name})`);
    assert.match(app.out.stderr, /vellmark: the screen is on\n/);
    await sleep(3500);
    assert.equal(await saver(display), 'off', 'the hold taken again at the wake');
  }
  assert.doesNotMatch(app.out.stdout, /power false/, 'no press reached the page');
  assert.equal(JSON.parse(data.read()).power, true);
});
