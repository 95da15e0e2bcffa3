// What the configured page keeps across a restart of the display: its cookies with a lifetime, as a
// login would be kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDisplay, makeDataDir, key, waitFor, startServer } from './harness.mjs';
import { middle, near, page, GREEN } from './survive_helpers.mjs';

test('a cookie set with Max-Age is sent on the first load after a restart; a session cookie need not be', async (t) => {
  const board = { body: page('#0a0'), headers: { 'Set-Cookie': ['kept=1; Max-Age=86400; Path=/', 'session=1; Path=/'] } };
  const server = await startServer({ '/board': board });
  t.after(() => server.stop());
  const loads = () => server.hits.filter((h) => h.path === '/board');
  const data = makeDataDir({ autostart: true, url: `${server.url}/board`, intervalMin: '', intervalTime: 1000 });

  const first = await openDisplay(t, { data: { ...data, remove() {} } });
  await waitFor('the page drawn', async () => near(await middle(first.display, first.id), GREEN), { timeout: 30000 });
  // Sent back at a tick: the cookie is in the jar.
  await waitFor('the cookie sent back', () => loads().some((h) => /\bkept=1\b/.test(h.headers.cookie ?? '')), { timeout: 10000 });
  await key(first.display, first.id, 'ctrl+q');
  assert.deepEqual(await first.app.exited, { code: 0, signal: null }, first.app.out.stderr);

  const before = loads().length;
  const second = await openDisplay(t, { data });
  await waitFor('the page drawn after the restart', async () => near(await middle(second.display, second.id), GREEN), { timeout: 30000 });
  const request = loads()[before];
  assert.ok(request, 'the page was not asked for after the restart');
  assert.match(request.headers.cookie ?? '', /\bkept=1\b/, `the first request after the restart: ${JSON.stringify(request.headers)}`);
  t.diagnostic(`session cookie after the restart: ${/\bsession=1\b/.test(request.headers.cookie ?? '') ? 'sent' : 'not sent'}`);
  await key(second.display, second.id, 'ctrl+q');
  assert.equal((await second.app.exited).code, 0, second.app.out.stderr);
});
