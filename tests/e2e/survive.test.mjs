// A display left alone: its web process dies or hangs, its server goes away or is slow, its page
// changes on the server or refuses to be framed, and the screen saver waits for it to be off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openDisplay, waitForStartScreen, key, screenshot, outputDir, waitFor, sleep, x } from './harness.mjs';
import { flexServer, page, webProcesses, middle, near, restartPauses, GREEN, BLUE, RED, GROUND, BLACK } from './survive_helpers.mjs';

const serve = (body, headers = {}) => (req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', ...headers });
  res.end(body);
};

test('a killed web process brings the display back on, with growing pauses; the saver waits for the switch-off', async (t) => {
  const server = await flexServer(serve(page('#0a0')));
  t.after(() => server.stop());
  // Switched on by hand, so that only the recovery can bring it back on.
  const store = { autostart: false, url: `${server.url}/page`, intervalMin: '', intervalTime: 60000 };
  const { display, app, id } = await openDisplay(t, { store });
  await waitForStartScreen({ display, id });
  // Set once the start screen shows, so that a slow start on a loaded machine does not meet it; the
  // key press that follows resets the server's idle time.
  await x(display, 'xset', ['s', '3', '3']);
  // Without blanking the server draws its saver as a black window over the screen, which shows.
  await x(display, 'xset', ['s', 'noblank']);
  await key(display, id, 'Escape');
  await waitFor('the page shown', async () => near(await middle(display, id), GREEN), { timeout: 20000 });

  await sleep(6000);
  assert.ok(near(await middle(display, id), GREEN), 'the screen saver came on while the display was on');

  for (let round = 1; round <= 2; round++) {
    const before = server.gets('/page').length;
    const [pid] = await waitFor('a web process', () => webProcesses(app.proc.pid).length && webProcesses(app.proc.pid));
    process.kill(pid, 'SIGKILL');
    await waitFor(`the page requested again after kill ${round}`, () => server.gets('/page').length > before, { timeout: 20000 });
  }
  assert.match(app.out.stderr, /the web process crashed or was killed; the display page is loaded again in 1 s, switched on/);
  assert.deepEqual(restartPauses(app.out.stderr), [1, 2], app.out.stderr);
  await waitFor('the page shown again', async () => near(await middle(display, id), GREEN), { timeout: 20000 });

  const offs = () => app.out.stdout.match(/power false/g)?.length ?? 0;
  await key(display, id, 'Escape');
  await waitFor('the switch-off', () => offs() === 1, { timeout: 10000 });
  await key(display, id, 'Escape');
  await waitFor('the page shown once more', async () => near(await middle(display, id), GREEN), { timeout: 20000 });

  // Escape while no web process runs the page: the page comes back switched off, as pressed.
  const [pid] = webProcesses(app.proc.pid);
  process.kill(pid, 'SIGKILL');
  await waitFor('the third end announced', () => restartPauses(app.out.stderr).length === 3);
  const gets = server.gets('/page').length;
  await key(display, id, 'Escape');
  await waitFor('the switch-off through the restart', () => offs() === 2, { timeout: 20000 });
  assert.deepEqual(restartPauses(app.out.stderr), [1, 2, 4], app.out.stderr);
  await waitFor('the screen saver', async () => near(await middle(display, id), BLACK), { timeout: 15000 });
  assert.equal(server.gets('/page').length, gets, 'the page was framed again although switched off');
  await screenshot(display, join(outputDir(), 'survive-saver.png'));
});

test('a framed page that grows without bound: its web process is ended at the memory ceiling and the display comes back', async (t) => {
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
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: 600000 };
  const { display, app, id } = await openDisplay(t, { store, env: { LD_PRELOAD: process.env.VD_FAULT_LIB, VD_FAULT: 'small-box' } });
  await waitFor('the memory ceiling', () => /the web process exceeded its memory limit; the display page is loaded again in 1 s, switched on\n/.test(app.out.stderr), { timeout: 40000 });
  assert.equal(app.out.stderr.match(/exceeded its memory limit/g).length, 1, app.out.stderr);
  await waitFor('the page framed again', () => server.gets('/page').length >= 2, { timeout: 20000 });
  await waitFor('the page shown again', async () => near(await middle(display, id), GREEN), { timeout: 20000 });
  assert.equal(app.proc.exitCode, null, 'the host survives');
});

test('a framed page that busy-loops: the web process is ended and the display comes back, each time later', async (t) => {
  const server = await flexServer(serve('<!doctype html><body style="background:#0a0"><script>setTimeout(() => { for (;;) {} }, 1000)</script></body>'));
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: 60000 };
  const { app } = await openDisplay(t, { store });
  await waitFor('two hangs ended', () => restartPauses(app.out.stderr).length >= 2, { timeout: 90000 });
  assert.match(app.out.stderr, /the web process stopped responding[^;]*; the display page is loaded again in 1 s, switched on/);
  assert.deepEqual(restartPauses(app.out.stderr).slice(0, 2), [1, 2], app.out.stderr);
  await waitFor('the page framed after the second hang', () => server.gets('/page').length >= 3, { timeout: 20000 });
  assert.equal(app.proc.exitCode, null, 'the host survives');
});

test('ticks: fresh from the server, the last page through an outage, no bare ground while a slow server answers, refusals named', async (t) => {
  const day = new Date(Date.now() - 86400000).toUTCString();
  // Static-file headers: a validator and no Cache-Control, so a cache may keep the page for hours.
  const staticFile = (colour, modified) => (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Last-Modified': modified });
    res.end(req.method === 'HEAD' ? undefined : page(colour));
  };
  const server = await flexServer(staticFile('#0a0', day));
  t.after(() => server.stop());
  const url = `${server.url}/page`;
  const PERIOD = 2000;
  const store = { autostart: true, url, intervalMin: '', intervalTime: PERIOD };
  const { display, app, id } = await openDisplay(t, { store });
  const shows = (colour) => async () => near(await middle(display, id), colour);

  await waitFor('the first version', shows(GREEN), { timeout: 30000 });
  await waitFor('a reload', () => server.gets('/page').length >= 2, { timeout: 10000 });
  server.respond = staticFile('#00a', new Date().toUTCString());
  const edited = Date.now();
  await waitFor('the edited version shown', shows(BLUE), { timeout: PERIOD * 4 });
  assert.ok(server.gets('/page').some((h) => h.at > edited), 'the page was asked for after the edit');

  // The server goes away for three periods: the page stays.
  await server.stop();
  const down = Date.now();
  while (Date.now() - down < PERIOD * 3) {
    assert.ok(near(await middle(display, id), BLUE), 'the last page stays during the outage');
    await sleep(250);
  }
  await server.start();
  const back = Date.now();
  await waitFor('the page asked for once the server is back', () => server.gets('/page').some((h) => h.at > back), { timeout: PERIOD * 3 });

  // A server that takes 3 s for every answer: the old page until the new one has loaded.
  const slow = (colour) => (req, res) => setTimeout(() => serve(page(colour))(req, res), 3000);
  server.respond = slow('#a00');
  const seen = [];
  const from = Date.now();
  while (Date.now() - from < 12000 && !near(seen.at(-1), RED)) {
    seen.push(await middle(display, id));
    await sleep(250);
  }
  assert.ok(!seen.some((c) => near(c, GROUND)), `the bare ground showed: ${JSON.stringify(seen)}`);
  assert.ok(near(seen.at(-1), RED), `the slow page was never shown: ${JSON.stringify(seen.at(-1))}`);
  await screenshot(display, join(outputDir(), 'survive-slow.png'));

  server.respond = serve(page('#0a0'), { 'X-Frame-Options': 'DENY' });
  await waitFor('the X-Frame-Options refusal named', () => app.out.stderr.includes(`the page ${url} refuses to be shown in a frame (X-Frame-Options: DENY)`), { timeout: PERIOD * 4 });
  server.respond = serve(page('#0a0'), { 'Content-Security-Policy': "frame-ancestors 'none'" });
  await waitFor('the frame-ancestors refusal named', () => app.out.stderr.includes(`the page ${url} refuses to be shown in a frame (Content-Security-Policy: frame-ancestors 'none')`), { timeout: PERIOD * 4 });
  assert.equal(app.proc.exitCode, null);
});
