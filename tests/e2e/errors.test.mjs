// The page's own script errors reach the log and the status file: counted since the last load, the
// first of each load one line each on standard error, and forgotten at the next load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFileSync } from 'node:fs';
import { openDisplay, waitFor, IDENTIFIER } from './harness.mjs';
import { flexServer } from './survive_helpers.mjs';

const PERIOD = 5000;
const clean = '<!doctype html><body style="margin:0;background:#0a0">shown</body>';
const after = (script) => `<!doctype html><body style="margin:0;background:#0a0">shown
<script>addEventListener('load', () => setTimeout(() => { ${script} }, 100));</script></body>`;

// Each served once, in turn, to a tick's load of the page on screen.
const VARIANTS = [
  {
    name: 'an uncaught error after the load',
    body: after("throw new Error('boom once');"),
    errors: 1,
    lines: 1,
    text: /^Error: boom once \(http:\/\/127\.0\.0\.1:\d+\/page:2\)$/,
  },
  {
    name: 'an unhandled rejection',
    body: after("Promise.reject(new TypeError('refused once'));"),
    errors: 1,
    lines: 1,
    text: /^unhandled rejection: TypeError: refused once \(http:\/\/127\.0\.0\.1:\d+\/page:2\)$/,
  },
  {
    // Past what the web process tells one by one, only a count; the log takes the first three.
    name: 'a page that throws in a loop',
    body: after("for (let i = 1; i <= 50; i++) setTimeout(() => { throw new Error('loop ' + i); });"),
    errors: 50,
    lines: 3,
    text: /^Error: loop \d+ /,
  },
];

function status(data) {
  try {
    return JSON.parse(readFileSync(join(data.root, IDENTIFIER, 'status.json'), 'utf8'));
  } catch {
    return null;
  }
}

test('a page that throws: counted in the status file and told on standard error, once per load', async (t) => {
  const served = [];
  let next = null;  // the variant the next request gets, once
  const server = await flexServer((req, res) => {
    const body = next ?? clean;
    served.push(next);
    next = null;
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(body);
  });
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: PERIOD };
  // A renewal would load the page in a view unseen, whose errors are not the screen's.
  const { app, data } = await openDisplay(t, { store, env: { VELLMARK_CONTENT_MEMORY_MIB: '4000' } });
  const told = () => app.out.stderr.split('\n').filter((l) => l.includes('has a script error'));

  await waitFor('the page shown and its first loads done', () => status(data)?.loaded && server.gets('/page').length >= 2, {
    timeout: 30000,
  });
  assert.equal(status(data).page_errors, 0);
  assert.equal(status(data).last_page_error, null);

  for (const v of VARIANTS) {
    await t.test(v.name, async () => {
      const before = told().length;
      const loads = served.length;
      next = v.body;
      await waitFor('the page that throws served', () => served.length > loads, { timeout: PERIOD * 3 });
      await waitFor(`page_errors ${v.errors}`, () => status(data)?.page_errors === v.errors, { timeout: PERIOD });
      assert.match(status(data).last_page_error, v.text);
      const lines = told().slice(before);
      assert.equal(lines.length, v.lines, lines.join('\n'));
      for (const line of lines) {
        assert.match(line, /^vellmark: the page http:\/\/127\.0\.0\.1:\d+\/page has a script error: /);
        assert.ok(line.length < 300, `cut short: ${line}`);
      }
      // The next load does not throw: the count starts anew, and nothing more is told.
      const thrown = served.length;
      await waitFor('the next load', () => served.length > thrown, { timeout: PERIOD * 3 });
      await waitFor('page_errors 0', () => status(data)?.page_errors === 0 && status(data)?.last_page_error === null, {
        timeout: PERIOD,
      });
      assert.equal(told().length, before + v.lines, told().join('\n'));
    });
  }
  assert.equal(app.proc.exitCode, null, 'the host survives');
});
