// VELLMARK_CONTENT_FPS holds the content's script-driven animations to a lower frame rate: a page counts
// its requestAnimationFrame callbacks over 3 s and tells the server. A cancelled callback never runs and
// a callback that throws does not stop the others, with the setting or without.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDisplay, startServer, waitFor } from './harness.mjs';

const PAGE = `<!doctype html><body><script>
let frames = 0, first = 0, cancelled = 0, thrown = 0;
cancelAnimationFrame(requestAnimationFrame(() => { cancelled++; }));
const count = (time) => {
  if (!first) first = time;
  frames++;
  if (time - first < 3000) requestAnimationFrame(count);
  else fetch('/report?rate=' + ((frames - 1) * 1000) / (time - first) + '&cancelled=' + cancelled + '&thrown=' + thrown);
};
const bad = () => { if (++thrown < 5) requestAnimationFrame(bad); throw new Error('thrown on purpose'); };
setTimeout(() => { requestAnimationFrame(bad); requestAnimationFrame(count); }, 1000);
</script></body>`;

const CASES = [
  { name: 'unset: the page gets WebKit’s rate', env: {}, low: 40, high: 70 },
  { name: '30: held to 30 frames/s', env: { VELLMARK_CONTENT_FPS: '30' }, low: 20, high: 32 },
  { name: 'not a number from 1 to 59: the page’s own rate', env: { VELLMARK_CONTENT_FPS: '60fps' }, low: 40, high: 70 },
];

for (const { name, env, low, high } of CASES) {
  test(`content frame rate, ${name}`, async (t) => {
    const server = await startServer({ '/page': PAGE, '/report': '' });
    t.after(() => server.stop());
    const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: 600000 };
    const { app } = await openDisplay(t, { store, env });
    const report = () => server.hits.find((h) => h.path === '/report')?.query;
    await waitFor('the page’s report', () => report(), { timeout: 40000 });
    const { rate, cancelled, thrown } = report();
    assert.ok(Number(rate) >= low && Number(rate) <= high, `${rate} frames/s, not within ${low}-${high}; ${app.out.stderr}`);
    assert.equal(cancelled, '0', 'a cancelled callback ran');
    assert.equal(thrown, '5', 'a callback that throws stopped the frames');
  });
}
