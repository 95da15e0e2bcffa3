// Several addresses in the address field come in turn, one a tick, each asked of its server anew, and
// nothing but pages is seen between them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openDisplay, waitFor, screenshot, outputDir, IDENTIFIER } from './harness.mjs';
import { flexServer, middle, near, page, GREEN, BLUE, RED, GROUND, WHITE, BLACK } from './survive_helpers.mjs';
import { startBus } from './bus.mjs';

const PERIOD = 3000;
const colours = { '/red': RED, '/green': GREEN, '/blue': BLUE };
const css = { '/red': '#a00', '/green': '#0a0', '/blue': '#00a' };

async function pages(t) {
  const server = await flexServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    if (!css[path]) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(page(css[path]));
  });
  t.after(() => server.stop());
  return server;
}

const nameOf = (colour) => Object.keys(colours).find((path) => near(colour, colours[path])) ?? null;
const describe = (colour) =>
  [['ground', GROUND], ['white', WHITE], ['black', BLACK]].find(([, c]) => near(colour, c))?.[0] ?? JSON.stringify(colour);

// The window's middle as often as the X server lets us, until `enough` says so; the runs of one colour.
async function sample(display, id, enough) {
  const runs = [];
  const other = [];
  for (let n = 0; !enough(runs); n++) {
    assert.ok(n < 4000, `the turn did not go on: ${runs.join(' ')}`);
    const colour = await middle(display, id);
    const name = nameOf(colour);
    if (name === null) other.push(describe(colour));
    else if (runs.at(-1) !== name) runs.push(name);
  }
  return { runs, other };
}

test('three addresses come in turn, each loaded anew, with nothing but pages between them', { timeout: 150000 }, async (t) => {
  const server = await pages(t);
  const url = ['/red', '/green', '/blue'].map((p) => server.url + p).join(' ');
  const store = { autostart: true, url, intervalMin: '', intervalTime: PERIOD };
  const { display, app, id } = await openDisplay(t, { store });
  await waitFor('the first page', async () => near(await middle(display, id), RED), { timeout: 30000 });

  const before = { '/red': server.gets('/red').length, '/green': 0, '/blue': 0 };
  const { runs, other } = await sample(display, id, (r) => r.length >= 10);
  await screenshot(display, join(outputDir(), 'turn.png'));
  assert.deepEqual(other, [], `${other.length} samples were not one of the pages`);
  assert.deepEqual(runs, ['/red', '/green', '/blue', '/red', '/green', '/blue', '/red', '/green', '/blue', '/red']);
  // Each turn asked its server anew: three turns of green and blue, and red's first load and three more.
  assert.ok(server.gets('/green').length >= 3 + before['/green'], `green asked ${server.gets('/green').length} times`);
  assert.ok(server.gets('/blue').length >= 3, `blue asked ${server.gets('/blue').length} times`);
  assert.ok(server.gets('/red').length >= before['/red'] + 3, `red asked ${server.gets('/red').length} times`);
  assert.doesNotMatch(app.out.stderr, /could not be loaded/);
});

test('a second address whose server refuses keeps the first on screen, and the third comes next', { timeout: 150000 }, async (t) => {
  const server = await pages(t);
  const refusing = await flexServer((req, res) => res.end());
  await refusing.stop();
  const url = `${server.url}/red ${refusing.url}/gone ${server.url}/blue`;
  const store = { autostart: true, url, intervalMin: '', intervalTime: PERIOD };
  const { display, app, data, id } = await openDisplay(t, { store });
  await waitFor('the first page', async () => near(await middle(display, id), RED), { timeout: 30000 });

  const { runs, other } = await sample(display, id, (r) => r.length >= 4);
  assert.deepEqual(other, [], `${other.length} samples were not one of the pages`);
  assert.deepEqual(runs, ['/red', '/blue', '/red', '/blue']);
  assert.match(app.out.stderr, new RegExp(`the page ${refusing.url}/gone could not be loaded`));
  const status = JSON.parse(readFileSync(join(data.root, IDENTIFIER, 'status.json'), 'utf8'));
  assert.deepEqual(status.pages, [`${server.url}/red`, `${refusing.url}/gone`, `${server.url}/blue`]);
});

test('the next action shows the next page now, long before its tick', { timeout: 90000 }, async (t) => {
  const server = await pages(t);
  const bus = await startBus();
  t.after(() => bus.stop());
  const url = `${server.url}/red ${server.url}/green`;
  const store = { autostart: true, url, intervalMin: '', intervalTime: 600000 };
  const { display, id } = await openDisplay(t, { store, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  await bus.session(display);
  await waitFor('the first page', async () => near(await middle(display, id), RED), { timeout: 30000 });
  await bus.action('next');
  await waitFor('the second page', async () => near(await middle(display, id), GREEN), { timeout: 15000 });
  await bus.action('next');
  await waitFor('the first again', async () => near(await middle(display, id), RED), { timeout: 15000 });
  assert.equal(server.gets('/red').length >= 2, true, 'red asked anew at its turn');
});
