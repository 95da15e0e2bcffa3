// Runs the real executable under its own Xvfb, with a temporary data directory.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync, existsSync, watch } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createServer } from 'node:http';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const EXE = process.env.VD_EXE;
export const IDENTIFIER = 'com.vellmark.vellmark-display';
export const TITLE = 'Vellmark - Display';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, probe, { timeout = 20000, every = 100 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// Xvfb picks a free display number itself and writes it to its standard output. Without -noreset it
// resets whenever its last client leaves, and a probe that disconnects just before the program
// connects would make the program's connection fail.
export async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '1', '-noreset', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  let text = '';
  proc.stdout.on('data', (d) => (text += d));
  const display = await waitFor('Xvfb', () => /^\d+\n/.test(text) && `:${text.trim()}`);
  proc.stdout.destroy();
  await waitFor('Xvfb to take clients', () => run('xwininfo', ['-root', '-display', display]).then(() => true, () => false));
  // Waits for the server to go: one that is still on its way out removes the sockets of a successor
  // that took the same display number.
  const stop = () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    return exited;
  };
  return { display, stop };
}

// A fresh data directory; `store` (an object) is written as the settings file when given.
export function makeDataDir(store) {
  const root = mkdtempSync(join(tmpdir(), 'vd-e2e-'));
  const dir = join(root, 'data', IDENTIFIER);
  if (store !== undefined) {
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'store.json'), typeof store === 'string' ? store : JSON.stringify(store, null, 2));
  }
  return {
    root,
    file: join(dir, 'store.json'),
    read() {
      return existsSync(this.file) ? readFileSync(this.file, 'utf8') : null;
    },
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

// Waits for the settings file to hold what `accept` takes, reading it at each change that a watch on
// its folder reports (a save renames a new file into place) and once at the start. The folder must
// exist. Resolves to the parsed settings.
export function waitForStored(data, what, accept, { timeout = 20000 } = {}) {
  const read = () => {
    try {
      const settings = JSON.parse(readFileSync(data.file, 'utf8'));
      return accept(settings) ? settings : null;
    } catch {
      return null;
    }
  };
  return new Promise((resolve, reject) => {
    let watcher = null;
    const timer = setTimeout(() => end(new Error(`timed out waiting for ${what}; the file holds ${data.read()}`)), timeout);
    const end = (error, settings) => {
      watcher?.close();
      clearTimeout(timer);
      if (error) reject(error);
      else resolve(settings);
    };
    const look = () => {
      const settings = read();
      if (settings) end(null, settings);
    };
    // Watched before the first read, so that no write falls between the two.
    watcher = watch(dirname(data.file), look);
    look();
  });
}

export function launch({ display, data, env = {}, args = [] }) {
  const childEnv = {
    PATH: process.env.PATH,
    HOME: data.root,
    XDG_DATA_HOME: join(data.root, 'data'),
    XDG_RUNTIME_DIR: data.root,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    ...(display ? { DISPLAY: display } : {}),
    ...env,
  };
  const proc = spawn(EXE, args, { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  proc.stdout.on('data', (d) => (out.stdout += d));
  proc.stderr.on('data', (d) => (out.stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return { proc, out, exited, kill: () => proc.kill('SIGKILL') };
}

export async function x(display, tool, args) {
  const { stdout } = await run(tool, args, { env: { ...process.env, DISPLAY: display } });
  return stdout;
}

export async function findWindow(display, timeout = 30000) {
  return waitFor('the window', async () => {
    try {
      // Only a mapped window: GTK names its window before it is shown at its size.
      const ids = (await x(display, 'xdotool', ['search', '--onlyvisible', '--name', `^${TITLE}$`])).trim().split('\n');
      return ids.filter(Boolean).at(-1);
    } catch {
      return null;
    }
  }, { timeout });
}

export async function geometry(display, id) {
  const info = await x(display, 'xwininfo', ['-id', id]);
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

// The colour of one pixel of the screen, as [r, g, b].
export async function pixel(display, px, py) {
  const text = await x(display, 'import', ['-window', 'root', '-crop', `1x1+${px}+${py}`, '-depth', '8', 'txt:-']);
  const m = text.match(/\((\d+),(\d+),(\d+)/);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

// The start screen is drawn: the page module mounts it only once the host opened the store for it,
// and by then the page listens for keys. The footer's dark band at the window's lower left is the
// start screen's own drawing; before it there is only the body's grey or WebKit's white, and neither
// the content screen nor a content view covering the page has it.
const FOOTER = [0x22, 0x22, 0x22];
export async function startScreenDrawn({ display, id }) {
  const box = await geometry(display, id);
  const c = await pixel(display, box.x + 20, box.y + box.height - 6);
  return Boolean(c && c.every((v, i) => Math.abs(v - FOOTER[i]) <= 2));
}

export async function waitForStartScreen({ display, id }, { timeout = 30000 } = {}) {
  await waitFor('the window at its size', async () => {
    const b = await geometry(display, id);
    return b.width > 1 && b;
  });
  await waitFor('the start screen', () => startScreenDrawn({ display, id }), { timeout, every: 250 });
}

// The window as drawn, in one capture: `at(x, y)` is the colour at a point of the window as [r, g, b].
export async function windowImage(display, id) {
  const g = await geometry(display, id);
  const { stdout } = await run('import', ['-window', 'root', '-crop', `${g.width}x${g.height}+${g.x}+${g.y}`, '-depth', '8', 'rgb:-'], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  const at = (px, py) => {
    const i = (py * g.width + px) * 3;
    return [stdout[i], stdout[i + 1], stdout[i + 2]];
  };
  return { width: g.width, height: g.height, data: stdout, at };
}

// The pointer as the X server shows it: "blank", or "shown" with its size and a digest of its image.
export async function cursorImage(display) {
  return (await x(display, process.env.VD_CURSOR_IMAGE, [])).trim();
}

export async function screenshot(display, file) {
  await x(display, 'import', ['-window', 'root', file]);
}

export async function key(display, id, keys) {
  await x(display, 'xdotool', ['windowfocus', '--sync', id]);
  await x(display, 'xdotool', ['key', '--clearmodifiers', keys]);
}

// A loopback HTTP server answering `pages` with no caching, recording every request. A page is its
// HTML text, or { body, headers } for headers of its own; `pages` is read at each request, so a test
// may change it between loads.
export async function startServer(pages) {
  const hits = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    hits.push({ method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers, at: Date.now() });
    const page = typeof pages[url.pathname] === 'string' ? { body: pages[url.pathname] } : pages[url.pathname];
    res.writeHead(page ? 200 : 404, {
      'Content-Type': 'text/html; charset=utf-8',
      'Cache-Control': 'no-store, no-cache, must-revalidate',
      Pragma: 'no-cache',
      Expires: '0',
      ...(page?.headers ?? {}),
    });
    res.end(page ? page.body : 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    hits,
    stop: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
  };
}

export function outputDir() {
  const dir = process.env.VD_TEST_OUTPUT || join(tmpdir(), 'vd-test-output');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// Xvfb, a data directory holding `store` (when given) and the running program, all ended after the test.
// `before(display)` runs on the X server before the program starts.
export async function openDisplay(t, { store, data = makeDataDir(store), before = async () => {}, env = {}, args = [] } = {}) {
  const xvfb = await startXvfb();
  await before(xvfb.display);
  const app = launch({ display: xvfb.display, data, env, args });
  t.after(async () => {
    app.kill();
    await app.exited;
    await xvfb.stop();
    data.remove();
  });
  const id = await findWindow(xvfb.display).catch(async (error) => {
    const root = await x(xvfb.display, 'xwininfo', ['-root']).then(() => 'reachable', (e) => `unreachable: ${e.message}`);
    error.message += `; display ${xvfb.display} ${root}; exit ${app.proc.exitCode}; stderr: ${app.out.stderr}`;
    throw error;
  });
  return { display: xvfb.display, app, data, id };
}
