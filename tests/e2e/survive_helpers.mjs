// Helpers for the tests of a display left alone: a server that can go down and come back on its
// port, the web processes of the program, and the colours drawn in its window.
import { createServer } from 'node:http';
import { readdirSync, readFileSync } from 'node:fs';
import { geometry, pixel, windowImage } from './harness.mjs';

// A loopback server whose answers `respond(req, res)` may change at any time; it records every
// request and can be stopped and started again on the same port.
export async function flexServer(respond) {
  const hits = [];
  const state = { respond };
  const server = createServer((req, res) => {
    hits.push({ method: req.method, path: new URL(req.url, 'http://127.0.0.1').pathname, at: Date.now() });
    state.respond(req, res);
  });
  const listen = (port) => new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  await listen(0);
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    hits,
    gets: (path) => hits.filter((h) => h.method === 'GET' && h.path === path),
    set respond(fn) {
      state.respond = fn;
    },
    // Kept-alive connections would hold the close, and keep answering, until they time out.
    stop: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
    start: () => listen(port),
  };
}

export const page = (colour) => `<!doctype html><body style="margin:0;background:${colour}"></body>`;

function children() {
  const byParent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const fields = stat.slice(close + 2).split(' ');
      // A killed process lingers until its parent has reaped it.
      if (fields[0] === 'Z') continue;
      const ppid = Number(fields[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push({ pid: Number(name), comm, start: Number(fields[19]) });
    } catch {
      // gone meanwhile
    }
  }
  return byParent;
}

// The pids of the web processes below `pid` (WebKit may start them through a sandbox), oldest first.
export function webProcesses(pid) {
  const byParent = children();
  const found = [];
  const walk = (p) => {
    for (const child of byParent.get(p) ?? []) {
      if (child.comm.startsWith('WebKitWebProces')) found.push(child);
      walk(child.pid);
    }
  };
  walk(pid);
  return found.sort((a, b) => a.start - b.start).map((c) => c.pid);
}

// The display page's and the content view's processes look alike; the one that was not there before
// is the one that came since.
export const newWebProcess = (pid, known) => webProcesses(pid).find((p) => !known.includes(p));

// The colour in the middle of the window, as [r, g, b].
export async function middle(display, id) {
  const g = await geometry(display, id);
  return pixel(display, g.x + Math.floor(g.width / 2), g.y + Math.floor(g.height / 2));
}

export const near = (colour, [r, g, b]) => colour && Math.abs(colour[0] - r) + Math.abs(colour[1] - g) + Math.abs(colour[2] - b) < 30;

// Points spread over the window below its menu bar, as fractions of its size.
const SPREAD = [[0.5, 0.5], [0.1, 0.15], [0.9, 0.15], [0.1, 0.9], [0.9, 0.9]];

// Whether `colour` fills the window: its middle and points near its corners.
export async function fills(display, id, colour) {
  const image = await windowImage(display, id);
  return SPREAD.every(([fx, fy]) => near(image.at(Math.floor(image.width * fx), Math.floor(image.height * fy)), colour));
}
export const GREEN = [0, 170, 0];
export const BLUE = [0, 0, 170];
export const RED = [170, 0, 0];
export const GROUND = [0xd2, 0xd6, 0xde];
export const BLACK = [0, 0, 0];
export const WHITE = [255, 255, 255];

// The pauses, in seconds, the program announced before loading the display page again after its web
// process ended.
export function restartPauses(stderr) {
  return [...stderr.matchAll(/the web process (.*); the display page is loaded again in ([\d.]+) s/g)].map((m) => Number(m[2]));
}

// The same for the content view's process, which shows the configured page.
export function contentPauses(stderr) {
  return [...stderr.matchAll(/the web process of the page \S+ (.*); it is loaded again in ([\d.]+) s/g)].map((m) => Number(m[2]));
}
