// A display left alone: its web processes die or hang, its server is never there, goes away or is
// slow, its page changes on the server, and the screen saver waits for it to be off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  openDisplay, waitForStartScreen, key, screenshot, outputDir, waitFor, sleep, x, windowImage,
} from './harness.mjs';
import {
  flexServer, page, webProcesses, newWebProcess, middle, near, restartPauses, contentPauses,
  GREEN, BLUE, RED, GROUND, BLACK, WHITE,
} from './survive_helpers.mjs';

const serve = (body, headers = {}) => (req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', ...headers });
  res.end(body);
};
const lines = (text, pattern) => text.split('\n').filter((l) => pattern.test(l));
const quoted = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

test('killed web processes: the content view\'s brings the page back after growing pauses, the display page\'s leaves it on screen; the saver waits for the switch-off', async (t) => {
  const server = await flexServer(serve(page('#0a0')));
  t.after(() => server.stop());
  const url = `${server.url}/page`;
  // Switched on by hand, so that only the recovery can bring it back on.
  const store = { autostart: false, url, intervalMin: '', intervalTime: 60000 };
  const opened = await openDisplay(t, { store });
  const { display, app, id } = opened;
  const stderr = () => app.out.stderr;
  const shown = async () => near(await middle(display, id), GREEN);
  const offs = () => app.out.stdout.match(/power false/g)?.length ?? 0;
  // What the screen showed when a wait failed, and what the program said.
  const failed = (name) => async (error) => {
    await screenshot(display, join(outputDir(), `${name}.png`));
    error.message += ` (screen in ${name}.png); stdout:\n${app.out.stdout}\nstderr:\n${stderr()}`;
    throw error;
  };
  await waitForStartScreen(opened);
  // Set once the start screen shows, so that a slow start on a loaded machine does not meet it; the
  // key press that follows resets the server's idle time.
  await x(display, 'xset', ['s', '3', '3']);
  // Without blanking the server draws its saver as a black window over the screen, which shows.
  await x(display, 'xset', ['s', 'noblank']);
  // The content's process made ready at start goes when the display stays off: then only the display
  // page has a web process.
  const before = await waitFor('one web process while off', () => {
    const now = webProcesses(app.proc.pid);
    return now.length === 1 && now;
  }, { timeout: 20000 }).catch(failed('survive-off-processes'));
  let pageProcess = before[0];
  await key(display, id, 'Escape');
  await waitFor('the page shown', shown, { timeout: 20000 });
  const contentProcess = () => waitFor('the content view\'s web process', () => newWebProcess(app.proc.pid, [pageProcess]));

  await sleep(6000);
  assert.ok(await shown(), 'the screen saver came on while the display was on');

  for (let round = 1; round <= 2; round++) {
    const gets = server.gets('/page').length;
    process.kill(await contentProcess(), 'SIGKILL');
    await waitFor(`the end of the content's process told, round ${round}`, () => contentPauses(stderr()).length === round);
    await waitFor(`the page asked for again, round ${round}`, () => server.gets('/page').length > gets, { timeout: 20000 });
    await waitFor(`the page shown again, round ${round}`, shown, { timeout: 20000 });
  }
  assert.match(stderr(), new RegExp(`the web process of the page ${quoted(url)} crashed or was killed; it is loaded again in 1 s\n`));
  assert.deepEqual(contentPauses(stderr()), [1, 2], stderr());
  assert.deepEqual(restartPauses(stderr()), [], 'the display page\'s process was ended with the content\'s');
  assert.ok(webProcesses(app.proc.pid).includes(pageProcess), 'the display page\'s process went');

  // The display page's process: the content view stays on screen through its restart; back, the page
  // switches on again and asks for a fresh load at once.
  const content = await contentProcess();
  let gets = server.gets('/page').length;
  process.kill(pageProcess, 'SIGKILL');
  const killed = Date.now();
  const seen = [];
  while (Date.now() - killed < 4000) {
    seen.push(await middle(display, id));
    await sleep(100);
  }
  assert.ok(seen.every((c) => near(c, GREEN)), `the page left the screen: ${JSON.stringify(seen.filter((c) => !near(c, GREEN)))}`);
  assert.match(stderr(), /the web process crashed or was killed; the display page is loaded again in 1 s, switched on\n/);
  await waitFor('the display page back, asking for the page', () => server.gets('/page').length > gets, { timeout: 20000 });
  assert.ok(webProcesses(app.proc.pid).includes(content), 'the content\'s process went with the display page\'s');
  pageProcess = await waitFor('the display page\'s new process', () => newWebProcess(app.proc.pid, [content]));
  await key(display, id, 'Escape');
  await waitForStartScreen(opened, { timeout: 10000 }).catch(failed('survive-recovered-escape'));
  assert.equal(offs(), 1, app.out.stdout);
  await key(display, id, 'Escape');
  await waitFor('the page shown once more', shown, { timeout: 20000 });

  // Escape while no web process runs the display page: the content goes at once, and the page comes
  // back switched off, as pressed.
  process.kill(pageProcess, 'SIGKILL');
  await waitFor('the second end of the display page\'s process told', () => restartPauses(stderr()).length === 2);
  gets = server.gets('/page').length;
  // Time for the display page to draw its start screen before the saver covers it.
  await x(display, 'xset', ['s', '8', '8']);
  await key(display, id, 'Escape');
  await waitForStartScreen(opened, { timeout: 8000 }).catch(failed('survive-restart-escape'));
  assert.equal(offs(), 2, app.out.stdout);
  assert.deepEqual(restartPauses(stderr()), [1, 2], stderr());
  await waitFor('the screen saver', async () => near(await middle(display, id), BLACK), { timeout: 15000 });
  assert.equal(server.gets('/page').length, gets, 'the page was loaded again although switched off');
  await screenshot(display, join(outputDir(), 'survive-saver.png'));
});

test('a page that grows without bound: its web process is ended at the memory ceiling and the page comes back', async (t) => {
  // 16 MiB more every 100 ms, far past the ceiling of 256 MiB that a box of 512 MiB gets; it stops
  // at 640 MiB, since this box is not really that small.
  const grow = `<!doctype html><body style="margin:0;background:#0a0"><script>
    const kept = [];
    const step = setInterval(() => {
      kept.push(new Uint8Array(16 << 20).fill(1));
      if (kept.length === 40) clearInterval(step);
    }, 100);</script></body>`;
  const server = await flexServer(serve(grow));
  t.after(() => server.stop());
  const url = `${server.url}/page`;
  const store = { autostart: true, url, intervalMin: '', intervalTime: 600000 };
  const { display, app, id } = await openDisplay(t, { store, env: { LD_PRELOAD: process.env.VD_FAULT_LIB, VD_FAULT: 'small-box' } });
  const ceiling = new RegExp(`the web process of the page ${quoted(url)} exceeded its memory limit; it is loaded again in 1 s\n`);
  await waitFor('the memory ceiling', () => ceiling.test(app.out.stderr), { timeout: 40000 });
  assert.equal(app.out.stderr.match(/exceeded its memory limit/g).length, 1, app.out.stderr);
  await waitFor('the page loaded again', () => server.gets('/page').length >= 2, { timeout: 20000 });
  await waitFor('the page shown again', async () => near(await middle(display, id), GREEN), { timeout: 20000 });
  assert.deepEqual(restartPauses(app.out.stderr), [], 'the display page\'s process was ended');
  assert.equal(app.proc.exitCode, null, 'the host survives');
});

test('a page that busy-loops: its web process is ended and the page comes back, each time later', async (t) => {
  const server = await flexServer(serve('<!doctype html><body style="background:#0a0"><script>setTimeout(() => { for (;;) {} }, 1000)</script></body>'));
  t.after(() => server.stop());
  const url = `${server.url}/page`;
  const store = { autostart: true, url, intervalMin: '', intervalTime: 60000 };
  const { app } = await openDisplay(t, { store });
  await waitFor('two hangs ended', () => contentPauses(app.out.stderr).length >= 2, { timeout: 90000 });
  assert.match(app.out.stderr, new RegExp(`the web process of the page ${quoted(url)} stopped responding for \\d+ s; it is loaded again in 1 s\n`));
  assert.deepEqual(contentPauses(app.out.stderr).slice(0, 2), [1, 2], app.out.stderr);
  await waitFor('the page loaded after the second hang', () => server.gets('/page').length >= 3, { timeout: 20000 });
  // The loop hangs the content's process only: the display page's heartbeat went on.
  assert.deepEqual(restartPauses(app.out.stderr), [], app.out.stderr);
  assert.equal(app.proc.exitCode, null, 'the host survives');
});

// Static-file answers: each file with its Last-Modified, 304 to a request that already has that
// version, and no Cache-Control, so that a cache may keep them for hours by heuristics.
const staticFiles = (files) => (req, res) => {
  const file = files[new URL(req.url, 'http://127.0.0.1').pathname];
  if (!file) {
    res.writeHead(404);
    res.end();
  } else if (req.headers['if-modified-since'] === file.modified) {
    res.writeHead(304, { 'Last-Modified': file.modified });
    res.end();
  } else {
    res.writeHead(200, { 'Content-Type': file.type, 'Last-Modified': file.modified });
    res.end(req.method === 'HEAD' ? undefined : file.body);
  }
};

// The document colours the upper half, its stylesheet the lower left, its script the lower right.
const DOCUMENT = (colour) => `<!doctype html><link rel="stylesheet" href="/look.css"><body style="margin:0">
<div style="height:50vh;background:${colour}"></div>
<div style="display:flex;height:50vh"><div id="css" style="flex:1"></div><div id="js" style="flex:1"></div></div>
<script src="/look.js"></script></body>`;
const STYLE = (colour) => `#css { background: ${colour} }`;
const SCRIPT = (colour) => `document.getElementById('js').style.background = '${colour}';`;

test('ticks: the failure told while nothing was shown, edits on a static server at the next tick, the last page through an outage, no bare ground while a slow server answers', async (t) => {
  const day = new Date(Date.now() - 86400000).toUTCString();
  const files = {
    '/page': { type: 'text/html; charset=utf-8', body: DOCUMENT('#0a0'), modified: day },
    '/look.css': { type: 'text/css', body: STYLE('#0a0'), modified: day },
    '/look.js': { type: 'text/javascript', body: SCRIPT('#0a0'), modified: day },
  };
  const server = await flexServer(staticFiles(files));
  t.after(() => server.stop());
  const url = `${server.url}/page`;
  const PERIOD = 2000;
  const store = { autostart: true, url, intervalMin: '', intervalTime: PERIOD };
  // Nothing answers on the port at the start.
  await server.stop();
  const { display, app, id } = await openDisplay(t, { store });
  const regions = async () => {
    const image = await windowImage(display, id);
    const at = (fx, fy) => image.at(Math.floor(image.width * fx), Math.floor(image.height * fy));
    return { document: at(0.5, 0.3), style: at(0.25, 0.75), script: at(0.75, 0.75) };
  };
  const all = (colour) => async () => Object.values(await regions()).every((c) => near(c, colour));
  const told = () => lines(app.out.stderr, new RegExp(`the page ${quoted(url)} could not be loaded: `));

  // Dark text on the content screen's ground: the failure message, where the bare ground has none.
  const darkInMiddle = async () => {
    const image = await windowImage(display, id);
    let dark = 0;
    for (let py = Math.floor(image.height * 0.25); py < image.height * 0.75; py += 2) {
      for (let px = 0; px < image.width; px += 2) if (image.at(px, py).every((v) => v < 100)) dark++;
    }
    return dark;
  };
  await waitFor('the failure message', async () => (await darkInMiddle()) > 100, { timeout: 30000 }).catch(async (error) => {
    await screenshot(display, join(outputDir(), 'survive-refused-failed.png'));
    throw error;
  });
  await screenshot(display, join(outputDir(), 'survive-refused.png'));
  await sleep(PERIOD * 2);
  assert.equal(told().length, 1, app.out.stderr);

  await server.start();
  await waitFor('the page shown once the server is there', all(GREEN), { timeout: PERIOD * 4 });
  assert.equal(told().length, 1, app.out.stderr);

  // The stylesheet and the script change, the document does not: a reload revalidates them.
  const edit = (path, body) => Object.assign(files[path], { body, modified: new Date().toUTCString() });
  await sleep(1000);
  edit('/look.css', STYLE('#00a'));
  edit('/look.js', SCRIPT('#00a'));
  const styled = Date.now();
  await waitFor('the edited stylesheet and script shown', async () => {
    const r = await regions();
    return near(r.style, BLUE) && near(r.script, BLUE);
  }, { timeout: PERIOD * 4 });
  assert.ok(near((await regions()).document, GREEN), 'the document is as it was');
  for (const path of ['/look.css', '/look.js', '/page']) {
    assert.ok(server.gets(path).some((h) => h.at > styled), `${path} asked for after the edit`);
  }
  await sleep(1000);
  edit('/page', DOCUMENT('#00a'));
  await waitFor('the edited document shown', all(BLUE), { timeout: PERIOD * 4 });

  // The server goes away for three periods: the page stays, and the failure is told once.
  await server.stop();
  const down = Date.now();
  while (Date.now() - down < PERIOD * 3) {
    assert.ok(await all(BLUE)(), 'the last page stays during the outage');
    await sleep(200);
  }
  assert.equal(told().length, 2, app.out.stderr);
  await server.start();
  const back = Date.now();
  await waitFor('the page asked for once the server is back', () => server.gets('/page').some((h) => h.at > back), { timeout: PERIOD * 3 });
  assert.ok(await all(BLUE)(), 'the page stays once the server is back');

  // A server that takes 3 s for every answer, over several ticks: the old page until the new one has
  // loaded, and never the display page's ground or a blank view.
  const slow = (colour) => (req, res) => setTimeout(() => serve(page(colour))(req, res), 3000);
  server.respond = slow('#a00');
  const from = Date.now();
  const seen = [];
  while (Date.now() - from < PERIOD * 7) {
    seen.push(await middle(display, id));
    await sleep(100);
  }
  const bare = seen.filter((c) => near(c, GROUND) || near(c, WHITE));
  assert.deepEqual(bare, [], `the bare ground or a blank view showed in ${bare.length} of ${seen.length} samples`);
  assert.ok(near(seen.at(-1), RED), `the slow page was never shown: ${JSON.stringify(seen.at(-1))}`);
  const slowLoads = server.gets('/page').filter((h) => h.at > from).length;
  assert.ok(slowLoads >= 2, `${slowLoads} loads from the slow server`);
  await screenshot(display, join(outputDir(), 'survive-slow.png'));
  assert.equal(app.proc.exitCode, null);
});
