// The page bridge and the link-click script, as the host installs them, in a real browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const ROOT = new URL('../../', import.meta.url).pathname;
const { chromium } = createRequire(join(ROOT, 'web/package.json'))('playwright-core');
const SECRET = 'a'.repeat(64);
// The host's own name for the bridge global, so a rename cannot leave these checks looking at nothing.
const GLOBAL = readFileSync(join(ROOT, 'src/bridge/bridge_global.txt'), 'utf8').trim();

function script(file, origin) {
  return readFileSync(join(ROOT, 'src/bridge', file), 'utf8')
    .replace('@ORIGIN@', JSON.stringify(origin))
    .replace('@CHANNEL@', JSON.stringify('vellmark'))
    .replace('@SECRET@', JSON.stringify(SECRET))
    .replace('@GLOBAL@', JSON.stringify(GLOBAL))
    .replace('@START@', JSON.stringify('normal'));
}

// Stands in for the web view's script-message channel: records what is posted, answers by name.
function installChannel() {
  window.__posted = [];
  const answers = {
    ok: () => Promise.resolve(JSON.stringify({ ok: true, value: { a: 1 } })),
    refused: () => Promise.resolve(JSON.stringify({ ok: false, value: 'Command x not allowed by ACL' })),
    garbled: () => Promise.resolve('{"ok":'),
  };
  // Content loads are answered by address.
  const contents = {
    'https://shown.test/': () => Promise.resolve(JSON.stringify({ ok: true, value: { shown: true } })),
    'https://down.test/': () => Promise.resolve(JSON.stringify({ ok: true, value: { shown: false, reason: { kind: 'http', status: 503, text: 'Service Unavailable' } } })),
    'https://refused.test/': () => Promise.resolve(JSON.stringify({ ok: false, value: 'refused' })),
  };
  window.webkit = {
    messageHandlers: {
      vellmark: {
        postMessage(text) {
          const message = JSON.parse(text);
          window.__posted.push(message);
          const answer = 'content' in message ? contents[message.content] : answers[message.name];
          return answer ? answer() : message.console ? Promise.resolve('{"ok":true,"value":null}') : Promise.reject(new Error('transport gone'));
        },
      },
    },
  };
}

let servers = [];
let context;
let profile;
let pageOrigin;
let otherOrigin;

async function serve(body) {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(body(req.url));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  servers.push(server);
  return `http://127.0.0.1:${server.address().port}`;
}

before(async () => {
  pageOrigin = await serve((url) =>
    url.startsWith('/frame') ? '<p>frame</p>' : '<!doctype html><body><iframe src="/frame"></iframe></body>');
  otherOrigin = await serve(() => '<p>other</p>');
  profile = mkdtempSync(join(tmpdir(), 'vd-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await context?.close();
  for (const server of servers) server.close();
  rmSync(profile, { recursive: true, force: true });
});

async function bridgePage(url) {
  const page = await context.newPage();
  await page.addInitScript(installChannel);
  await page.addInitScript({ content: script('page_bridge.js', pageOrigin) });
  await page.goto(url);
  return page;
}

test('the bridge settles each call once, with the reply or the error value itself', async () => {
  const page = await bridgePage(pageOrigin + '/');
  const seen = await page.evaluate(async (global) => {
    const bridge = window[global];
    const settle = (p) => p.then((value) => ({ value }), (error) => ({ error, isText: typeof error === 'string' }));
    return {
      frozen: Object.isFrozen(bridge) && !Object.getOwnPropertyDescriptor(window, global).writable,
      ok: await settle(bridge.invoke('ok', { y: 1, dropped: undefined })),
      refused: await settle(bridge.invoke('refused')),
      lost: await settle(bridge.invoke('nobody')),
      garbled: await settle(bridge.invoke('garbled')),
      posted: window.__posted,
    };
  }, GLOBAL);
  assert.equal(seen.frozen, true);
  assert.deepEqual(seen.ok, { value: { a: 1 } });
  assert.deepEqual(seen.refused, { error: 'Command x not allowed by ACL', isText: true });
  assert.deepEqual(seen.lost, { error: 'transport gone', isText: true });
  assert.deepEqual(seen.garbled, { error: 'unreadable answer from the host', isText: true });
  assert.deepEqual(seen.posted[0], { secret: SECRET, name: 'ok', payload: { json: { y: 1 } }, options: null });
  assert.deepEqual(seen.posted[1].payload, { json: {} }, 'omitted arguments travel as an empty object');
  await page.close();
});

test('the bridge carries byte bodies, console lines, callbacks and Escape presses', async () => {
  const page = await bridgePage(pageOrigin + '/');
  const seen = await page.evaluate(async (global) => {
    const bridge = window[global];
    await bridge.invoke('ok', new Uint8Array([1, 2, 255]));
    console.log('power', true, { a: 1 });
    const calls = [];
    const once = bridge.transformCallback((d) => calls.push(['once', d]), true);
    const many = bridge.transformCallback((d) => calls.push(['many', d]));
    bridge.__run(once, 1);
    bridge.__run(once, 2);
    bridge.__run(many, 3);
    bridge.unregisterCallback(many);
    bridge.__run(many, 4);
    // Escape pressed while the page is still starting is kept until it sets its handler.
    const presses = [];
    const early = [bridge.__escape(), bridge.__escape()];
    bridge.onEscape(() => presses.push('first'));
    bridge.__escape();
    bridge.onEscape(null);
    bridge.__escape();
    bridge.onEscape(() => presses.push('second'));
    return { posted: window.__posted, calls, early, presses };
  }, GLOBAL);
  assert.deepEqual(seen.posted[0].payload, { bytes: [1, 2, 255] });
  assert.deepEqual(seen.posted[1], { secret: SECRET, console: 'log', text: 'power true {"a":1}' });
  assert.deepEqual(seen.calls, [['once', 1], ['many', 3]]);
  assert.deepEqual(seen.early, [true, true], 'a kept press is answered, so the host does not take the page for stuck');
  assert.deepEqual(seen.presses, ['first', 'first', 'first', 'second']);
  await page.close();
});

test('content loads carry the secret and settle with the host\'s value, or reject with a text', async () => {
  const page = await bridgePage(pageOrigin + '/');
  const seen = await page.evaluate(async (global) => {
    const bridge = window[global];
    const settle = (p) => p.then((value) => ({ value }), (error) => ({ error, isText: typeof error === 'string' }));
    const urls = ['https://shown.test/', 'https://down.test/', 'https://refused.test/', 'https://lost.test/'];
    const outcomes = [];
    for (const url of urls) outcomes.push(await settle(url === 'https://shown.test/' ? bridge.content(url, 60000) : bridge.content(url)));
    return { outcomes, posted: window.__posted };
  }, GLOBAL);
  assert.deepEqual(seen.outcomes, [
    { value: { shown: true } },
    { value: { shown: false, reason: { kind: 'http', status: 503, text: 'Service Unavailable' } } },
    { error: 'refused', isText: true },
    { error: 'transport gone', isText: true },
  ]);
  assert.deepEqual(seen.posted, [
    { secret: SECRET, content: 'https://shown.test/', period: 60000 },
    { secret: SECRET, content: 'https://down.test/' },
    { secret: SECRET, content: 'https://refused.test/' },
    { secret: SECRET, content: 'https://lost.test/' },
  ]);
  await page.close();
});

test('the bridge is installed in no frame and in no document of another origin', async () => {
  const page = await bridgePage(pageOrigin + '/');
  await page.waitForFunction(() => document.querySelector('iframe').contentDocument?.body?.textContent === 'frame');
  assert.equal(await page.evaluate((global) => typeof window[global], GLOBAL), 'object');
  assert.equal(await page.evaluate((global) => typeof document.querySelector('iframe').contentWindow[global], GLOBAL), 'undefined');
  await page.goto(otherOrigin + '/');
  assert.equal(await page.evaluate((global) => typeof window[global], GLOBAL), 'undefined');
  await page.close();
});

test('link clicks that would open a window elsewhere go to the opener, no others', async () => {
  const page = await context.newPage();
  await page.addInitScript((global) => {
    window.__opened = [];
    window[global] = { invoke: (name, args) => (window.__opened.push([name, args.url]), Promise.resolve(null)) };
  }, GLOBAL);
  await page.addInitScript({ content: script('services/link_click.js', pageOrigin) });
  await page.goto(pageOrigin + '/');
  const other = `${otherOrigin}/x`;
  const cases = [
    { label: 'new window, other origin', href: other, target: '_blank', opened: true },
    { label: 'ctrl-click, other origin', href: other, modifiers: ['Control'], opened: true },
    { label: 'shift-click, other origin', href: other, modifiers: ['Shift'], opened: true },
    { label: 'mailto in a new window', href: 'mailto:desk@example.org', target: '_blank', opened: true },
    { label: 'plain click', href: other, opened: false },
    { label: 'same origin, new window', href: `${pageOrigin}/y`, target: '_blank', opened: false },
    { label: 'ctrl+alt-click', href: other, modifiers: ['Control', 'Alt'], opened: false },
    { label: 'ftp in a new window', href: 'ftp://example.org/f', target: '_blank', opened: false },
  ];
  for (const c of cases) {
    await page.evaluate(({ href, target }) => {
      document.body.innerHTML = `<a id="l" href="${href}" ${target ? `target="${target}"` : ''}><span>link</span></a>`;
      window.__opened = [];
      // Whatever the script leaves alone must not navigate the test page away.
      document.getElementById('l').addEventListener('click', (e) => {
        window.__handled = e.defaultPrevented;
        e.preventDefault();
      });
    }, c);
    await page.click('#l span', { modifiers: c.modifiers ?? [] });
    const { opened, handled } = await page.evaluate(() => ({ opened: window.__opened, handled: window.__handled }));
    assert.deepEqual(opened, c.opened ? [['plugin:opener|open_url', new URL(c.href).href]] : [], c.label);
    assert.equal(handled, c.opened, `${c.label}: the click is cancelled only when taken over`);
  }
  await page.close();
});
