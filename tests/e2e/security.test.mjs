// A framed remote page that tries every way it has to reach the host: nothing it sends takes effect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openDisplay, key, waitFor, startServer } from './harness.mjs';

// The name an attacker would look for: the one the host really installs.
const GLOBAL = readFileSync(new URL('../../src/shell/bridge_global.txt', import.meta.url), 'utf8').trim();

const ATTACK = `<!doctype html><meta charset="utf-8"><body>framed<script>
const report = (k, v) => fetch('/report?' + new URLSearchParams({ k, v: String(v) }), { cache: 'no-store' });
(async () => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellmark;
  await report('channel', !!channel);
  try { await report('topBridge', typeof window.top.${GLOBAL}); } catch (e) { await report('topBridge', 'blocked'); }
  await report('ownBridge', typeof window.${GLOBAL});
  if (channel) {
    const forged = [];
    for (const secret of [undefined, '', 'guess', '0'.repeat(64)]) {
      for (let rid = 0; rid < 5; rid++) {
        forged.push({ secret, name: 'plugin:store|set', payload: { json: { rid, key: 'url', value: 'hacked' } } });
        forged.push({ secret, name: 'plugin:store|set', payload: { json: { rid, key: 'autostart', value: false } } });
        forged.push({ secret, name: 'plugin:store|save', payload: { json: { rid } } });
      }
      forged.push({ secret, name: 'plugin:store|load', payload: { json: { path: '/tmp/vd-hacked.json' } } });
      forged.push({ secret, console: 'log', text: 'HACKED LINE' });
    }
    let answered = 0, accepted = 0;
    for (const message of forged) {
      try {
        const answer = JSON.parse(await channel.postMessage(JSON.stringify(message)));
        answered++;
        if (answer.ok) accepted++;
      } catch (e) { answered++; }
    }
    await report('sent', forged.length);
    await report('answered', answered);
    await report('accepted', accepted);
  }
  await report('done', 1);
})();
</script>`;

test('a framed page cannot call the host', async (t) => {
  const server = await startServer({ '/attack': ATTACK, '/report': 'ok' });
  t.after(() => server.stop());
  const url = `${server.url}/attack`;
  // A long period: the frame is loaded at the switch-on and stays while the attack runs.
  const store = { autostart: true, url, intervalMin: '', intervalTime: 600000, power: false };
  const { display, app, data, id } = await openDisplay(t, { store });
  const reports = () => Object.fromEntries(server.hits.filter((h) => h.path === '/report').map((h) => [h.query.k, h.query.v]));

  await waitFor('the framed page to finish its attempts', () => reports().done, { timeout: 40000 });
  const seen = reports();
  assert.equal(seen.channel, 'true', 'the channel is visible to frames, which is why messages are signed');
  assert.equal(seen.topBridge, 'blocked');
  assert.equal(seen.ownBridge, 'undefined');
  assert.ok(Number(seen.sent) > 20);
  assert.equal(seen.answered, seen.sent);
  assert.equal(seen.accepted, '0');

  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  // The exit save writes the store as the host holds it: any accepted set would show here.
  const stored = JSON.parse(data.read());
  assert.equal(stored.url, url);
  assert.equal(stored.autostart, true);
  assert.doesNotMatch(app.out.stdout, /HACKED/);
});
