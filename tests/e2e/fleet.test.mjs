// A display among many: one per session, driven from outside over the session bus, and watched by the
// service manager and by monitoring agents.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  EXE, IDENTIFIER, TITLE, openDisplay, startXvfb, makeDataDir, launch, findWindow, geometry, pixel, key, x,
  waitFor, waitForStartScreen, sleep, screenshot, outputDir,
} from './harness.mjs';
import { startBus } from './bus.mjs';

const run = promisify(execFile);
const GREEN = [0x1e, 0x7a, 0x3c];
const PAGE = '<!doctype html><body style="margin:0;background:#1e7a3c">board</body>';
const near = (c, want) => c && c.every((v, i) => Math.abs(v - want[i]) <= 3);

// Serves the board, or a 503 while `failing`, counting the board's GETs.
async function startBoard() {
  const board = { gets: 0, failing: false };
  const server = createServer((req, res) => {
    if (req.method === 'GET' && req.url === '/board') board.gets++;
    res.writeHead(board.failing ? 503 : 200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    res.end(board.failing ? 'down for maintenance' : PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  board.url = `http://127.0.0.1:${server.address().port}/board`;
  board.stop = () => new Promise((r) => server.close(r));
  return board;
}

// The notify socket, as the service manager holds it: every message heard, with the time it came.
async function startManager(path) {
  mkdirSync(join(path, '..'), { recursive: true });
  const proc = spawn(process.env.VD_NOTIFY_LISTEN, [path], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const messages = new Map();
  let rest = '';
  proc.stdout.on('data', (d) => {
    const lines = (rest + d).split('\n');
    rest = lines.pop();
    for (const line of lines) {
      const [, number, at, name, value] = line.match(/^(\d+) (\d+) ([^=]+)=(.*)$/);
      if (!messages.has(number)) messages.set(number, { at: Number(at), fields: {} });
      messages.get(number).fields[name] = value;
    }
  });
  await waitFor('the notify socket', () => existsSync(path));
  return {
    path,
    messages: () => [...messages.values()],
    with: (name) => [...messages.values()].filter((m) => name in m.fields),
    stop: () => {
      proc.kill('SIGTERM');
      return exited;
    },
  };
}

const statusFile = (data) => join(data.root, IDENTIFIER, 'status.json');
const readStatus = (data) => {
  try {
    return JSON.parse(readFileSync(statusFile(data), 'utf8'));
  } catch {
    return null;
  }
};

async function sized(display, id) {
  return waitFor('the window at its size', async () => {
    const b = await geometry(display, id);
    return b.width > 1 && b;
  });
}

// The width and height in a PNG's header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'a PNG signature');
  assert.equal(bytes.subarray(12, 16).toString('latin1'), 'IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

async function pngPixel(file, px, py) {
  const { stdout } = await run('convert', [file, '-crop', `1x1+${px}+${py}`, '-depth', '8', 'txt:-']);
  const m = stdout.match(/\((\d+),(\d+),(\d+)/);
  return m && [Number(m[1]), Number(m[2]), Number(m[3])];
}

test('over the session bus: one display a session, switched off and on, reloaded, pictured and quit', async (t) => {
  const bus = await startBus();
  t.after(() => bus.stop());
  const board = await startBoard();
  t.after(() => board.stop());
  const store = { autostart: true, url: board.url, intervalMin: '', intervalTime: 600000, power: true };
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
  // With the portal's screen hold taken at switch-on, quit has one to give back.
  const { display, app, data, id } = await openDisplay(t, { store, env, before: bus.session });
  const box = await sized(display, id);
  const centre = [box.x + Math.round(box.width / 2), box.y + Math.round(box.height / 2)];
  const drawn = () => waitFor('the board drawn', async () => near(await pixel(display, ...centre), GREEN), {
    timeout: 30000,
    every: 250,
  });
  // The loads that follow one another settle before a count is taken.
  const settled = async () => {
    for (let last = -1; last !== board.gets; await sleep(1500)) last = board.gets;
  };
  await drawn();
  assert.doesNotMatch(app.out.stderr, /no session bus/);

  // The second start, as when the autostart entry ran and then the user unit starts: the unit hears
  // that its start is done, so that systemd does not start it again and again.
  const manager = await startManager(join(data.root, 'manager', 'notify'));
  t.after(() => manager.stop());
  const second = launch({ display, data, env: { ...env, NOTIFY_SOCKET: manager.path } });
  assert.deepEqual(await second.exited, { code: 0, signal: null }, second.out.stderr);
  assert.deepEqual(second.out.stderr.split('\n').filter(Boolean),
    ['vellmark: a display runs already in this session; its window is brought to the front']);
  await waitFor('the unit told', () => manager.messages().length > 0);
  assert.deepEqual(manager.messages().map((m) => m.fields),
    [{ READY: '1', STATUS: 'handed over to the display already running in this session' }]);
  const windows = (await x(display, 'xdotool', ['search', '--name', `^${TITLE}$`])).trim().split('\n');
  assert.deepEqual(windows, [id], 'one window, the first display\'s');

  await bus.action('switch-off');
  // Monitoring asks for pictures at any moment, here while the start screen comes up and redraws; each is
  // there once the action has returned, as a script that fetches it next needs.
  for (let i = 0; i < 12; i++) {
    const shot = join(data.root, 'shots', `off-${i}.png`);
    await bus.action('screenshot', `'${shot}'`);
    assert.ok(existsSync(shot), `picture ${i} not there when the action returned; stderr: ${app.out.stderr}`);
    await sleep(150);
  }
  await waitForStartScreen({ display, id });
  await waitFor('power stored as off', () => JSON.parse(data.read() ?? '{}').power === false);
  await settled();

  const off = board.gets;
  await bus.action('switch-on');
  await waitFor('the board asked for again', () => board.gets > off);
  await drawn();
  await waitFor('power stored as on', () => JSON.parse(data.read() ?? '{}').power === true);
  await settled();

  const on = board.gets;
  await bus.action('reload');
  await waitFor('the board reloaded at once', () => board.gets > on, { timeout: 10000 });

  // The scale pages are drawn at, a number, saved with the settings as the page saves them.
  await bus.action('zoom', '2.0');
  await waitFor('the zoom saved', () => JSON.parse(data.read() ?? '{}').zoom === 2);
  assert.equal(JSON.parse(data.read()).url, board.url, 'the other settings kept');

  const shot = join(data.root, 'shots', 'screen.png');
  await bus.action('screenshot', `'${shot}'`);
  await waitFor('the screenshot', () => existsSync(shot));
  const bytes = readFileSync(shot);
  assert.deepEqual(pngSize(bytes), { width: box.width, height: box.height });
  // The picture is of the page, not of an empty window.
  assert.ok(near(await pngPixel(shot, centre[0] - box.x, centre[1] - box.y), GREEN), 'the board in the picture');
  await screenshot(display, join(outputDir(), 'fleet-board.png'));

  const before = app.out.stderr;
  await bus.action('screenshot', "'screen.png'");
  // A second refusal's line comes after all that the first action writes.
  await bus.action('screenshot', "'later.png'");
  await waitFor('the later refusal', () => app.out.stderr.includes('written to later.png'));
  const added = app.out.stderr.slice(before.length).split('\n').filter(Boolean);
  assert.deepEqual(added, [
    'vellmark: no screenshot written to screen.png: the path is not absolute',
    'vellmark: no screenshot written to later.png: the path is not absolute',
  ]);
  assert.ok(!existsSync(join(process.cwd(), 'screen.png')), 'nothing written where the program started');

  // Removed here, the settings file comes back only through the exit save.
  rmSync(data.file);
  await bus.action('quit');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  assert.equal(JSON.parse(data.read()).power, true, 'the exit save wrote the settings');
  assert.deepEqual(app.out.stderr.split('\n').filter(Boolean), added, 'nothing else on standard error');
});

// As systemd starts the unit: NOTIFY_SOCKET, and a watchdog for exactly this process.
function launchManaged({ display, data, env }) {
  const childEnv = {
    PATH: process.env.PATH,
    HOME: data.root,
    XDG_DATA_HOME: join(data.root, 'data'),
    XDG_RUNTIME_DIR: data.root,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    DISPLAY: display,
    ...env,
  };
  // The shell's own pid is the program's after exec, as the manager's WATCHDOG_PID names its main process.
  const proc = spawn('sh', ['-c', 'WATCHDOG_PID=$$ exec "$0"', EXE], { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  proc.stdout.on('data', (d) => (out.stdout += d));
  proc.stderr.on('data', (d) => (out.stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return { proc, out, exited, kill: () => proc.kill('SIGKILL') };
}

test('the service manager hears READY once the page loaded, WATCHDOG at half its interval and STATUS at each change; the status file follows', async (t) => {
  const board = await startBoard();
  t.after(() => board.stop());
  const xvfb = await startXvfb();
  const data = makeDataDir({ autostart: false, url: board.url, intervalMin: '', intervalTime: 2000, power: false });
  const manager = await startManager(join(data.root, 'manager', 'notify'));
  const app = launchManaged({
    display: xvfb.display,
    data,
    env: { NOTIFY_SOCKET: manager.path, WATCHDOG_USEC: '1000000' },
  });
  t.after(async () => {
    app.kill();
    await app.exited;
    await manager.stop();
    await xvfb.stop();
    data.remove();
  });
  const id = await findWindow(xvfb.display);
  const lastStatus = () => manager.with('STATUS').at(-1)?.fields.STATUS;

  const ready = await waitFor('READY=1', () => manager.with('READY')[0], { timeout: 30000 });
  // Sent with the page's own state: the page had loaded and come up switched off.
  assert.deepEqual(ready.fields, { READY: '1', STATUS: 'off' });
  await waitForStartScreen({ display: xvfb.display, id });
  assert.deepEqual(readStatus(data), {
    ready: true, on: false, address: null, pages: [], loaded: null, failure: null, restarts: 0, renewals: 0,
    renewed: null,
    page_errors: 0, last_page_error: null, screen: 'on', screen_way: null, version: readStatus(data).version,
    pid: app.proc.pid,
  });
  assert.match(readStatus(data).version, /^\d+\.\d+\.\d+/);

  await waitFor('six beats', () => manager.with('WATCHDOG').length >= 6, { timeout: 20000 });
  const beats = manager.with('WATCHDOG').map((m) => m.at);
  const gaps = beats.slice(1).map((at, i) => at - beats[i]).sort((a, b) => a - b);
  const median = gaps[Math.floor(gaps.length / 2)];
  assert.ok(median >= 350 && median <= 900, `beats every 500 ms of a 1 s watchdog, gaps ${gaps}`);

  await key(xvfb.display, id, 'Escape');
  await waitFor('the board on screen', () => /^on: .* loaded \d\d:\d\d:\d\d$/.test(lastStatus() ?? ''), { timeout: 30000 });
  assert.ok(manager.with('STATUS').some((m) => m.fields.STATUS === `on: ${board.url} loading`), 'the load under way told');
  assert.match(lastStatus(), new RegExp(`^on: ${board.url} loaded`));
  await waitFor('the file on', () => readStatus(data)?.loaded);
  const shown = readStatus(data);
  assert.equal(shown.on, true);
  assert.equal(shown.address, board.url);
  assert.deepEqual(shown.pages, [board.url]);
  assert.ok(Math.abs(Date.parse(shown.loaded) - Date.now()) < 60000, `a recent load, ${shown.loaded}`);

  // A server error keeps the page; the manager and the file say so until a load comes again.
  board.failing = true;
  await waitFor('the failure told', () => /; since then it answered with HTTP status 503; the last page stays$/.test(lastStatus()), { timeout: 20000 });
  await waitFor('the failure in the file', () => readStatus(data)?.failure === 'answered with HTTP status 503; the last page stays');
  board.failing = false;
  await waitFor('the board again', () => /loaded \d\d:\d\d:\d\d$/.test(lastStatus()), { timeout: 20000 });
  await waitFor('the failure gone from the file', () => readStatus(data)?.failure === null);

  await key(xvfb.display, id, 'Escape');
  await waitFor('STATUS=off', () => lastStatus() === 'off');
  await waitFor('the file off', () => readStatus(data)?.on === false);
  assert.equal(manager.with('READY').length, 1, 'READY is sent once');

  await key(xvfb.display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, app.out.stderr);
  await waitFor('STOPPING=1', () => manager.with('STOPPING').length === 1);
  assert.ok(!existsSync(statusFile(data)), 'no file is left to tell of a display that is gone');
});

test('started outside a unit, nothing of the protocol is sent, not even to the user manager\'s socket', async (t) => {
  const data = makeDataDir({ autostart: false, url: '', intervalMin: '', intervalTime: 600000, power: false });
  // Where the user's service manager listens; a program that guessed the socket would reach it here.
  const manager = await startManager(join(data.root, 'systemd', 'notify'));
  t.after(() => manager.stop());
  const { display, id, app } = await openDisplay(t, { data, env: { WATCHDOG_USEC: '1000000' } });
  await waitForStartScreen({ display, id });
  await waitFor('the status file', () => readStatus(data)?.ready);
  await sleep(2000);
  assert.deepEqual(manager.messages(), []);
  const own = app.out.stderr.split('\n').filter(Boolean);
  assert.deepEqual(own, ['vellmark: no session bus: this display runs unregistered, a second start opens a second display, and remote actions cannot reach it']);
});
