// A page loaded unseen covers the shown one only once it is ready: a single-page application's first
// drawing is its splash, which must never be seen at a renewal or at a tick in a fresh view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openDisplay, waitFor, screenshot, outputDir } from './harness.mjs';
import { flexServer, middle, near, GREEN, RED, GROUND, WHITE } from './survive_helpers.mjs';

// Red while it "loads" for 1.5 s, then green with its content built; `grow` makes it hold 16 MiB more
// every 250 ms from then on.
const spa = (grow) => `<!doctype html><body style="margin:0;background:#a00"><div id="splash">Loading…</div><script>
  setTimeout(() => {
    document.getElementById('splash').remove();
    document.body.style.background = '#0a0';
    for (let i = 0; i < 200; i++) document.body.appendChild(document.createElement('div')).textContent = 'row ' + i;
    const kept = [];
    if (${grow}) setInterval(() => kept.push(new Uint8Array(16 << 20).fill(1)), 250);
  }, 1500);</script></body>`;

const cases = [
  {
    name: 'a renewal forced with a low budget',
    grow: true,
    store: { intervalTime: 600000 },
    env: { VELLMARK_CONTENT_MEMORY_MIB: '100' },
    swaps: (app) => app.out.stderr.match(/the content view was renewed \(it (would )?gr/g)?.length ?? 0,
  },
  {
    name: 'ticks in a fresh view',
    grow: false,
    store: { intervalTime: 4000 },
    env: { VELLMARK_FRESH_VIEW_EVERY_TICK: '1' },
    swaps: (app) => app.out.stderr.match(/the content view was renewed \(a fresh view at every tick\)/g)?.length ?? 0,
  },
];

// A live page: the same splash, then its content, whose figures are put anew every 200 ms as new
// elements in place of the old (as Netdata redraws its gauges' figures). It is built, and must be shown
// as soon as it is, long before the most a view waits for its page (10 s).
test('a live page that puts new elements in place of old ones all along is shown once built', { timeout: 120000 }, async (t) => {
  const live = `<!doctype html><body style="margin:0;background:#a00"><div id="splash">Loading…</div><script>
    setTimeout(() => {
      document.getElementById('splash').remove();
      document.body.style.background = '#0a0';
      for (let i = 0; i < 200; i++) document.body.appendChild(document.createElement('div')).textContent = 'row ' + i;
      const figures = document.body.appendChild(document.createElement('div'));
      setInterval(() => { figures.innerHTML = Array.from({ length: 12 }, () => '<span>' + Math.random() + '</span>').join(''); }, 200);
    }, 1500);</script></body>`;
  const server = await flexServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(live);
  });
  t.after(() => server.stop());
  const PERIOD = 15000;
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: PERIOD };
  const { display, app, id } = await openDisplay(t, { store, env: { VELLMARK_FRESH_VIEW_EVERY_TICK: '1' } });
  await waitFor('the page built', async () => near(await middle(display, id), GREEN), { timeout: 30000 });
  const swaps = () => app.out.stderr.match(/the content view was renewed \(a fresh view at every tick\)/g)?.length ?? 0;
  // Each swap's time, against the first request of the fresh view that made it (its load; the reload that
  // revalidates it follows at once).
  const waited = [];
  const seen = [];
  let told = swaps();
  while (waited.length < 2) {
    seen.push(await middle(display, id));
    assert.ok(seen.length < 3000, `no second swap: ${app.out.stderr}`);
    if (swaps() === told) continue;
    told = swaps();
    const now = Date.now();
    const asked = server.gets('/page').map((h) => h.at).filter((at) => at < now);
    const first = asked.filter((at, i) => i === 0 || at - asked[i - 1] > 0.5 * PERIOD).at(-1);
    waited.push(now - first);
  }
  const other = seen.filter((colour) => !near(colour, GREEN));
  assert.deepEqual(other, [], `${other.length} of ${seen.length} samples were not the built page`);
  // Built 1.5 s after its load, then its count holds: shown about a second later, not at the 10 s limit.
  for (const ms of waited) assert.ok(ms < 6000, `a fresh view waited ${ms} ms unseen (${waited.join(', ')})`);
});

for (const c of cases) {
  test(`${c.name} never shows the page's splash`, { timeout: 120000 }, async (t) => {
    const server = await flexServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(spa(c.grow));
    });
    t.after(() => server.stop());
    const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', ...c.store };
    const { display, app, id } = await openDisplay(t, { store, env: c.env });
    await waitFor('the page built', async () => near(await middle(display, id), GREEN), { timeout: 30000 });

    // The window's middle, as often as the X server lets us (about every 100 ms), until the second swap.
    const seen = [];
    while (c.swaps(app) < 2) {
      seen.push(await middle(display, id));
      assert.ok(seen.length < 3000, `no second swap: ${app.out.stderr}`);
    }
    for (let i = 0; i < 10; i++) seen.push(await middle(display, id));
    await screenshot(display, join(outputDir(), `ready-${c.grow ? 'renewal' : 'tick'}.png`));
    const other = seen.filter((colour) => !near(colour, GREEN));
    assert.deepEqual(other, [], `${other.length} of ${seen.length} samples were not the built page (splash ${other.some((x) => near(x, RED))}, ground ${other.some((x) => near(x, GROUND))}, white ${other.some((x) => near(x, WHITE))})`);
    assert.ok(server.gets('/page').length >= 3, 'each fresh view asked for the page');
  });
}
