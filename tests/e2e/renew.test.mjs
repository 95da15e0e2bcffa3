// A page that grows is renewed before it can grow far: a fresh view in a new web process takes the old
// one's place once drawn, the old process ends, and nobody sees the swap.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openDisplay, waitFor, screenshot, outputDir } from './harness.mjs';
import { flexServer, webProcesses, middle, near, GREEN, GROUND } from './survive_helpers.mjs';

const WHITE = [255, 255, 255];

test('a growing page is renewed unseen and its old web process ends', async (t) => {
  // 16 MiB more every 250 ms past a budget of 100 MiB: a renewal every few seconds.
  const grow = `<!doctype html><body style="margin:0;background:#0a0"><script>
    const kept = [];
    setInterval(() => kept.push(new Uint8Array(16 << 20).fill(1)), 250);</script></body>`;
  const server = await flexServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(grow);
  });
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: 600000 };
  const { display, app, id } = await openDisplay(t, { store, env: { VELLMARK_CONTENT_MEMORY_MIB: '100' } });
  await waitFor('the page shown', async () => near(await middle(display, id), GREEN), { timeout: 30000 });
  const before = new Set(webProcesses(app.proc.pid));

  // The window's middle, as often as the X server lets us, until the second renewal.
  const seen = [];
  const renewals = () => app.out.stderr.match(/the content view was renewed/g)?.length ?? 0;
  while (renewals() < 2) {
    seen.push(await middle(display, id));
    assert.ok(seen.length < 2000, `no renewal: ${app.out.stderr}`);
  }
  for (let i = 0; i < 10; i++) seen.push(await middle(display, id));
  await screenshot(display, join(outputDir(), 'renew-after.png'));
  const other = seen.filter((c) => !near(c, GREEN));
  assert.deepEqual(other, [], `${other.length} of ${seen.length} samples were not the page (ground ${other.some((c) => near(c, GROUND))}, white ${other.some((c) => near(c, WHITE))})`);
  assert.match(app.out.stderr, /renewed \(it grew past its memory budget of 100 MiB\): its web process held \d+ MiB, the fresh one holds \d+ MiB/);

  // The first content process is gone; the display page's stays.
  await waitFor('the old web process ended', () => {
    const now = new Set(webProcesses(app.proc.pid));
    return [...before].some((pid) => !now.has(pid)) && [...before].some((pid) => now.has(pid));
  }, { timeout: 10000 });
  assert.ok(server.gets('/page').length >= 3, 'each fresh view asked for the page');
  assert.equal(app.proc.exitCode, null, 'the host survives');
});
