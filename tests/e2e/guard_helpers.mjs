// Helpers for the suites that treat the configured page as hostile: a loopback server with headers
// per page, console lines counted, clicks into the window, and the files under a directory.
import { createServer } from 'node:http';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { x, pixel, geometry, sleep, startScreenDrawn } from './harness.mjs';

export const START_BACKGROUND = [0xd2, 0xd6, 0xde];
const near = (a, b) => a && a.every((v, i) => Math.abs(v - b[i]) <= 2);

// `routes` maps a path to HTML text, to { body, headers }, or to a function of the request giving
// either; it is read at each request, so a test may change it between loads. Reports
// (/report?k=..&v=..) are collected in `reports`; `hits` holds the paths asked for, `requests` each
// request's method, path and time.
export async function startSite(routes) {
  const reports = {};
  const hits = [];
  const requests = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    hits.push(url.pathname);
    requests.push({ method: req.method, path: url.pathname, at: Date.now() });
    if (url.pathname === '/report') {
      reports[url.searchParams.get('k')] = url.searchParams.get('v');
      res.writeHead(204, { 'Cache-Control': 'no-store' });
      res.end();
      return;
    }
    const given = routes[url.pathname];
    const route = typeof given === 'function' ? given(req) : given;
    const page = typeof route === 'string' ? { body: route } : route;
    res.writeHead(page ? 200 : 404, {
      'Content-Type': 'text/html; charset=utf-8',
      'Cache-Control': 'no-store',
      ...(page?.headers ?? {}),
    });
    res.end(page ? page.body : 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    reports,
    hits,
    requests,
    stop: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
  };
}

export const count = (text, pattern) => (text.match(pattern) ?? []).length;

// The pointer moves there first, so that the web view knows what lies under it before the press.
export async function clickAt(display, id, px, py) {
  await x(display, 'xdotool', ['mousemove', '--window', id, String(px), String(py)]);
  await x(display, 'xdotool', ['mousemove_relative', '--', '1', '1']);
  await sleep(200);
  await x(display, 'xdotool', ['click', '1']);
}

// Whether the start screen shows: its background left of the power button, and its footer (the
// content screen has the same background).
export async function startScreenShown(display, id) {
  const box = await geometry(display, id);
  return near(await pixel(display, box.x + 20, box.y + Math.round(box.height / 2)), START_BACKGROUND) &&
    startScreenDrawn({ display, id });
}

export function filesUnder(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else found.push(path);
    }
  };
  walk(root);
  return found;
}
