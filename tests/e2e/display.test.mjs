// The display switched on by itself: the configured page is loaded anew at every interval until Escape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openDisplay, key, screenshot, outputDir, waitFor, sleep, startServer } from './harness.mjs';

const PERIOD = 1000;

test('autostart frames the page, reloads it every interval, and Escape stops it', async (t) => {
  const server = await startServer({ '/page': '<!doctype html><body style="background:#0a0">shown</body>' });
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: PERIOD, power: false };
  const { display, app, data, id } = await openDisplay(t, { store });
  // The page's GETs; each tick's HEAD only asks whether the server can be reached.
  const pageHits = () => server.hits.filter((h) => h.path === '/page' && h.method === 'GET');

  await waitFor('four loads of the page', () => pageHits().length >= 4, { timeout: 30000 });
  await screenshot(display, join(outputDir(), 'display-content.png'));
  // After the first loads, one request per interval: no burst and no gap of several periods.
  const times = pageHits().map((h) => h.at);
  const gaps = times.slice(2).map((at, i) => at - times[i + 1]);
  for (const gap of gaps) assert.ok(gap > PERIOD / 2 && gap < PERIOD * 3, `gaps ${gaps}`);
  assert.match(app.out.stdout, /true/, 'the autostart value on the console');

  await key(display, id, 'Escape');
  await waitFor('power stored as off', () => {
    const text = data.read();
    return text && JSON.parse(text).power === false && JSON.parse(text).url === `${server.url}/page`;
  });
  const after = pageHits().length;
  await sleep(PERIOD * 3);
  assert.ok(pageHits().length <= after + 1, `loads went on after Escape: ${after} then ${pageHits().length}`);
  await screenshot(display, join(outputDir(), 'display-off.png'));

  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  const stored = JSON.parse(data.read());
  assert.equal(stored.power, false);
  assert.equal(stored.intervalTime, PERIOD);
});
