// The display switched on by itself: the configured page is loaded anew at every interval until Escape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  openDisplay, key, screenshot, outputDir, waitFor, waitForStartScreen, waitForStored, sleep, startServer,
} from './harness.mjs';
import { fills, GREEN, BLUE, RED } from './survive_helpers.mjs';

const PERIOD = 1000;
const page = (colour) => `<!doctype html><body style="margin:0;background:${colour}">shown</body>`;

// Headers that kept a page out of a frame; shown top-level in a view of its own, the page is on screen
// whatever it says of framing.
const FRAMING = [
  { headers: { 'X-Frame-Options': 'deny' }, colour: '#00a', rgb: BLUE },
  { headers: { 'X-Frame-Options': 'SAMEORIGIN' }, colour: '#a00', rgb: RED },
  { headers: { 'Content-Security-Policy': "frame-ancestors 'self'" }, colour: '#0a0', rgb: GREEN },
  { headers: { 'Content-Security-Policy': "frame-ancestors 'none'" }, colour: '#a0a', rgb: [170, 0, 170] },
];

test('autostart shows the page, loads it every interval whatever its framing headers, and Escape stops it', async (t) => {
  const pages = { '/page': page('#0a0') };
  const server = await startServer(pages);
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: PERIOD, power: false };
  const opened = await openDisplay(t, { store });
  const { display, app, data, id } = opened;
  const pageHits = () => server.hits.filter((h) => h.path === '/page' && h.method === 'GET');

  await waitFor('the page drawn', () => fills(display, id, GREEN), { timeout: 30000 });
  await waitFor('five loads of the page', () => pageHits().length >= 5, { timeout: 30000 });
  await screenshot(display, join(outputDir(), 'display-content.png'));
  // After the first loads (the first one's revalidating reload among them), one request per interval: no
  // burst and no gap of several periods.
  const times = pageHits().map((h) => h.at);
  // The first load, made ahead while the display page started, is revalidated straight after it; the
  // next tick comes a whole period after the switch-on, which is later than that load.
  assert.ok(times[1] - times[0] < PERIOD * 0.9, `the first load revalidated ${times[1] - times[0]} ms after it`);
  const gaps = times.slice(3).map((at, i) => at - times[i + 2]);
  for (const gap of gaps) assert.ok(gap > PERIOD / 2 && gap < PERIOD * 3, `gaps ${gaps}`);
  assert.ok(server.hits.every((h) => h.method === 'GET'), `only the page is asked for: ${server.hits.map((h) => h.method)}`);
  // The autostart value was read: the page switched itself on and stored that.
  await waitForStored(data, 'the switch-on stored', (s) => s.power === true && s.autostart === true);

  for (const c of FRAMING) {
    await t.test(Object.entries(c.headers).map(([k, v]) => `${k}: ${v}`).join(), async () => {
      pages['/page'] = { body: page(c.colour), headers: c.headers };
      await waitFor('the page drawn', () => fills(display, id, c.rgb), { timeout: PERIOD * 5 });
    });
  }
  assert.doesNotMatch(app.out.stderr, /refuse|frame/i);

  await key(display, id, 'Escape');
  await waitForStartScreen(opened, { timeout: 10000 });
  const stored = () => JSON.parse(data.read() ?? '{}');
  await waitForStored(data, 'power stored as off', (s) => s.power === false);
  assert.equal(stored().url, `${server.url}/page`);
  assert.match(app.out.stdout, /power false/);
  const after = pageHits().length;
  await sleep(PERIOD * 3);
  assert.ok(pageHits().length <= after + 1, `loads went on after Escape: ${after} then ${pageHits().length}`);
  await screenshot(display, join(outputDir(), 'display-off.png'));

  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.equal(stored().power, false);
  assert.equal(stored().intervalTime, PERIOD);
});
