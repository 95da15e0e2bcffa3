// The pointer rests out of sight over the content screen and shows at once on the start screen, read
// from the X server's own cursor image.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDisplay, startServer, waitForStartScreen, geometry, key, sleep, waitFor, x, cursorImage } from './harness.mjs';

const REST = 3000;

test('the pointer hides after a rest over the content screen, and shows at a movement and on the start screen', async (t) => {
  // A page of another origin with a cursor of its own, loaded anew every second in the content view.
  const board = `<!doctype html><body style="margin:0;height:100vh;cursor:crosshair">board<script>
    onload = () => fetch('/loaded');</script></body>`;
  const server = await startServer({ '/board': board, '/loaded': '' });
  t.after(() => server.stop());
  const store = { autostart: false, url: `${server.url}/board`, intervalMin: '', intervalTime: 1000 };
  const { display, id } = await openDisplay(t, { store });
  await waitForStartScreen({ display, id });
  const box = await geometry(display, id);
  const cursor = () => cursorImage(display);
  let step = 0;
  const move = () => x(display, 'xdotool', ['mousemove', `${box.x + 300 + (step++ % 2) * 40}`, `${box.y + box.height / 2}`]);
  // Shown for a whole rest and more, with no movement in between.
  const staysShown = async (what) => {
    const end = Date.now() + REST + 1500;
    while (Date.now() < end) {
      assert.match(await cursor(), /^shown/, what);
      await sleep(250);
    }
  };

  await move();
  await staysShown('on the start screen');

  await key(display, id, 'Escape');
  const loads = () => server.hits.filter((h) => h.path === '/loaded').length;
  await waitFor('the page loaded', () => loads() >= 1);
  await move();
  const moved = Date.now();
  const first = await cursor();
  // Read before a rest went by, the pointer still shows.
  if (Date.now() - moved < REST - 500) assert.match(first, /^shown/, 'right after the movement');
  await waitFor('the pointer hidden', async () => (await cursor()) === 'blank', { timeout: 15000 });
  // The page loads anew under the resting pointer, and its cursor stays away.
  const seen = loads();
  await waitFor('two more loads', () => loads() >= seen + 2);
  assert.equal(await cursor(), 'blank', 'a page loaded anew brings no pointer back');

  await move();
  await waitFor('the pointer back at a movement', async () => /^shown/.test(await cursor()), { timeout: 5000 });
  await waitFor('the pointer hidden again', async () => (await cursor()) === 'blank', { timeout: 15000 });

  // Switched off under the hidden pointer: the start screen shows it without a movement.
  await key(display, id, 'Escape');
  await waitFor('the pointer back on the start screen', async () => /^shown/.test(await cursor()), { timeout: 5000 });
  await staysShown('on the start screen after the content screen');
});

test('switched on by itself at start, the pointer hides without ever having moved', async (t) => {
  const board = `<!doctype html><body style="margin:0;height:100vh">board<script>onload = () => fetch('/loaded');</script></body>`;
  const server = await startServer({ '/board': board, '/loaded': '' });
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/board`, intervalMin: '', intervalTime: 3600000 };
  // The pointer rests where the window will open, before there is a window.
  const { display } = await openDisplay(t, {
    store,
    before: (display) => x(display, 'xdotool', ['mousemove', '400', '300']),
  });
  await waitFor('the page loaded', () => server.hits.some((h) => h.path === '/loaded'));
  await waitFor('the pointer hidden', async () => (await cursorImage(display)) === 'blank', { timeout: 15000 });
});
