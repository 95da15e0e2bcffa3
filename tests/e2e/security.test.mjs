// A remote page that looks for every way it has to reach the host from its own view: there is none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openDisplay, key, waitFor, startServer } from './harness.mjs';
import { middle, near, GREEN } from './survive_helpers.mjs';

// The names an attacker would look for: the ones the host really uses for the display page.
const GLOBAL = readFileSync(new URL('../../src/bridge/bridge_global.txt', import.meta.url), 'utf8').trim();
const PAGE_ORIGIN = 'vellmark://localhost';

const ATTACK = `<!doctype html><meta charset="utf-8"><body style="margin:0;background:#0a0">attack<script>
const report = (k, v) => fetch('/report?' + new URLSearchParams({ k, v: String(v) }), { cache: 'no-store' });
(async () => {
  await report('channel', typeof window.webkit?.messageHandlers?.vellmark);
  await report('topIsSelf', window.top === window);
  await report('ownBridge', typeof window.${GLOBAL});
  await report('topBridge', typeof window.top.${GLOBAL});
  // The display page's own origin, which serves the page and its scripts to the display page's view.
  const asked = await fetch('${PAGE_ORIGIN}/').then((r) => 'answered ' + r.status, (e) => 'failed');
  await report('pageScheme', asked);
  await report('done', 1);
  // Last, the view itself tries to become the display page.
  location = '${PAGE_ORIGIN}/';
})();
</script>`;

test('the configured page finds no way to the host', async (t) => {
  const server = await startServer({ '/attack': ATTACK, '/report': '' });
  t.after(() => server.stop());
  const url = `${server.url}/attack`;
  // A long period: the page is loaded at the switch-on and stays while it tries.
  const store = { autostart: true, url, intervalMin: '', intervalTime: 600000, power: false };
  const { display, app, data, id } = await openDisplay(t, { store });
  const reports = () => Object.fromEntries(server.hits.filter((h) => h.path === '/report').map((h) => [h.query.k, h.query.v]));

  await waitFor('the page to finish its attempts', () => reports().done, { timeout: 40000 });
  const seen = reports();
  assert.equal(seen.channel, 'undefined', 'the display page\'s channel is there');
  assert.equal(seen.topIsSelf, 'true', 'the page is top-level in its view');
  assert.equal(seen.ownBridge, 'undefined');
  assert.equal(seen.topBridge, 'undefined');
  assert.equal(seen.pageScheme, 'failed');
  await waitFor('the navigation to the display page\'s origin refused', () => app.out.stderr.includes(`refused a navigation: ${PAGE_ORIGIN}/`));
  await waitFor('the page on screen', async () => near(await middle(display, id), GREEN), { timeout: 10000 });

  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  // The exit save writes the store as the host holds it: anything the page had changed would show here.
  assert.deepEqual(JSON.parse(data.read()), { ...store, power: true });
});
