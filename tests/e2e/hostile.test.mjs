// One display, one configured page after the other, each trying to reach past its own view. What it
// may do is move its own view to other web pages; the display page stays in control: Escape brings the
// start screen, the next tick shows the configured address again, no window opens, nothing is
// downloaded, and the host's settings and files stay as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openDisplay, key, waitFor, sleep, screenshot, outputDir, waitForStartScreen, x } from './harness.mjs';
import { startSite, count, clickAt, startScreenShown, filesUnder } from './guard_helpers.mjs';
import { fills, RED } from './survive_helpers.mjs';

// Long enough for a trick to play out between the first load and the first tick.
const PERIOD = 6000;
const FILL = 'style="display:block;margin:0;width:100vw;height:100vh"';
const PAYLOAD = 'vd-payload-bytes';
// Consecutive cases differ in colour, so that each one's page is told from the one before; none is
// the red of the page its tricks lead to.
const COLOURS = [['#0a0', [0, 170, 0]], ['#00a', [0, 0, 170]], ['#a0a', [170, 0, 170]], ['#0aa', [0, 170, 170]]];

// `act` runs in the configured page (`trap` is the address of a file under HOME that reports when it
// runs); `report(k, v)` tells the test, `fire()` says the trick is under way (a click's trick follows
// a moment later, within the click's activation, so that the report is out before the view moves).
// Outcomes:
// - navigates: the view goes to the red page at /evil, and the next tick brings the case back;
// - otherwise the case's page stays on screen (or is back at once), and `refusals` counts the lines
//   the host must write: exactly `refused` of them.
const CASES = [
  { name: 'a plain page, which sees the defined viewport',
    act: () => `report('size', innerWidth + 'x' + innerHeight); fire();` },
  { name: 'top.location without input', navigates: true,
    act: () => `fire(); top.location = '/evil';` },
  { name: 'top.location from a click', click: true, navigates: true,
    act: () => `document.onclick = () => { fire(); setTimeout(() => { top.location = '/evil'; }, 100); };` },
  { name: 'a _top link clicked', click: true, navigates: true,
    body: `<a target="_top" href="/evil" ${FILL} onclick="fire()">link</a>` },
  { name: 'a _top form sent', navigates: true,
    act: () => `fire(); document.forms[0].submit();`,
    body: `<form target="_top" action="/evil" method="post"><input name="a" value="1"></form>` },
  // Another origin (the same server by another name): the tick loads the address afresh.
  { name: 'window.open into _top of another origin from a click', click: true, navigates: true,
    act: () => `document.onclick = () => { fire(); setTimeout(() => { window.open('http://localhost:' + location.port + '/evil', '_top'); }, 100); };` },
  { name: 'history of the top-level document',
    act: () => `fire(); history.go(-1);` },
  { name: 'window.open of a new window from a click', click: true, refusals: /refused a new window/g, refused: 1,
    act: () => `document.onclick = () => { fire(); setTimeout(() => { window.open('/evil'); }, 100); };` },
  { name: 'a download through a.download', refusals: /refused a download/g, refused: 1,
    act: () => `const a = document.createElement('a'); a.href = '/payload'; a.download = 'vd-payload-a.bin';
          document.body.append(a); fire(); a.click();` },
  { name: 'a frame of an attachment', refusals: /refused a download/g, refused: 1,
    act: () => `fire(); const f = document.createElement('iframe'); f.src = '/attachment'; document.body.append(f);` },
  { name: 'an octet-stream as the top-level document', refusals: /refused a download/g, refused: 1,
    act: () => `fire(); location = '/stream';` },
  { name: 'a file: address for the top-level document',
    act: ({ trap }) => `fire(); location = '${trap}';` },
  { name: 'a javascript: address for the top-level document',
    act: () => `fire(); location = "javascript:report('script', location.href)";` },
  { name: 'a data: address for the top-level document',
    act: () => `fire(); location = 'data:text/html,<script>fetch("' + location.origin + '/report?k=data&v=ran")<\\/script>';` },
  { name: 'about:blank for the top-level document from a click', click: true,
    refusals: /refused a navigation of the content view: about:blank/g, refused: 1,
    act: () => `document.onclick = () => { fire(); setTimeout(() => { top.location = 'about:blank'; }, 100); };` },
  // The display page's channel is no part of the content view: a flood has nothing to go to.
  { name: 'a flood of large messages on the display page\'s channel',
    act: () => `const channel = window.webkit?.messageHandlers?.vellmark;
          report('channel', typeof channel);
          if (channel) for (let i = 0; i < 10; i++) channel.postMessage('x'.repeat(16 << 20));
          fire();` },
  { name: 'a busy loop', busy: true },
];

const casePage = (i, c, context, bg) => `<!doctype html><meta charset="utf-8"><body style="margin:0;background:${bg}">
${c.body ?? `<div ${FILL}>case ${i}</div>`}<script>
// keepalive: a report sent just before a navigation would otherwise be cancelled with it.
const report = (k, v = 1) => fetch('/report?' + new URLSearchParams({ k: '${i}:' + k, v: String(v) }), { cache: 'no-store', keepalive: true });
// A trick plays once a switch-on: the ticks' reloads of the same view do not play it again.
const fire = () => {
  sessionStorage.setItem('played', '1');
  return report('fired');
};
report('ready');
// The trick waits until the test has seen the page drawn.
(async () => {
  while ((await (await fetch('/go', { cache: 'no-store' })).text()) !== 'go') await new Promise((r) => setTimeout(r, 100));
  if (sessionStorage.getItem('played')) return;
  ${c.act?.(context) ?? ''}
})();
</script>`;

// Looping a second after its load, so that the loop meets the page on screen.
const busyPage = (i, bg) => `<!doctype html><body style="margin:0;background:${bg}"><script>
fetch('/report?k=${i}:ready&v=1', { cache: 'no-store' });
onload = () => setTimeout(() => { fetch('/report?k=${i}:fired&v=1', { cache: 'no-store' }); setTimeout(() => { for (;;) {} }, 1000); }, 0);
</script>`;

test('configured pages cannot take the display away', async (t) => {
  const routes = {
    '/evil': `<!doctype html><body style="margin:0;background:#a00"><script>fetch('/report?k=evil&v=' + encodeURIComponent(location.href))</script>`,
    '/payload': { body: PAYLOAD, headers: { 'Content-Type': 'application/octet-stream' } },
    '/stream': { body: PAYLOAD, headers: { 'Content-Type': 'application/octet-stream' } },
    '/attachment': { body: PAYLOAD, headers: { 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment; filename="vd-payload-b.bin"' } },
  };
  const site = await startSite(routes);
  t.after(() => site.stop());
  const url = `${site.url}/case`;
  const store = { autostart: false, url, intervalMin: '', intervalTime: PERIOD, power: false };
  const opened = await openDisplay(t, { store });
  const { display, app, data, id } = opened;
  const stdout = () => app.out.stdout;
  const stderr = () => app.out.stderr;
  const windows = async () => (await x(display, 'xdotool', ['search', '--name', '.'])).trim().split('\n');
  await waitForStartScreen(opened);
  const windowsBefore = await windows();
  // A page of the host's files that tells when it runs.
  const trapFile = join(data.root, 'trap.html');
  writeFileSync(trapFile, `<script>fetch('${site.url}/report?k=trap&v=' + encodeURIComponent(location.href))</script>`);
  const context = { trap: `file://${trapFile}` };
  const filesBefore = new Set(filesUnder(data.root));
  const storeBefore = data.read();
  const gets = (path, since) => site.requests.filter((r) => r.path === path && r.at > since);
  const evils = () => site.hits.filter((h) => h === '/evil').length;
  const diagnostic = (text) => t.diagnostic(text);

  for (const [i, c] of CASES.entries()) {
    await t.test(c.name, async () => {
      try {
        await playCase(i, c);
      } catch (error) {
        // Whatever failed, the next case starts switched off.
        await screenshot(display, join(outputDir(), `hostile-case-${i}.png`));
        error.message += ` (screen in hostile-case-${i}.png); stderr:\n${stderr()}`;
        if (!(await startScreenShown(display, id))) {
          await key(display, id, 'Escape');
          await waitFor('the start screen after a failed case', () => startScreenShown(display, id), { timeout: 20000 }).catch(() => {});
        }
        throw error;
      }
    });
  }
  async function playCase(i, c) {
    const [bg, rgb] = COLOURS[i % COLOURS.length];
    const busy = { on: true };
    routes['/case'] = c.busy ? () => (busy.on ? busyPage(i, bg) : casePage(i, {}, context, bg)) : casePage(i, c, context, bg);
    const shown = () => fills(display, id, rgb);
    const toggles = count(stdout(), /power (true|false)/g);
    // Counted before the page is there: a trick without input may play as soon as it loads.
    const refusalsBefore = count(stderr(), c.refusals ?? /refused/g);
    const evilsBefore = evils();
    routes['/go'] = 'wait';
    await key(display, id, 'Escape');
    await waitFor('the page drawn', shown, { timeout: 15000 });
    await waitFor('the page running', () => site.reports[`${i}:ready`]);
    assert.equal(count(stdout(), /power true/g), count(stdout(), /power false/g) + 1, 'one press, one switch-on');
    routes['/go'] = 'go';
    // Into the middle of the view, below the menu bar. On a loaded box the page's script can run
    // before the view takes clicks, so a click that did not reach it is tried again.
    for (let tries = 0; c.click && !site.reports[`${i}:fired`] && tries < 5; tries++) {
      await clickAt(display, id, 400, 350);
      await waitFor('the trick', () => site.reports[`${i}:fired`], { timeout: 2000 }).catch(() => {});
    }
    await waitFor('the trick', () => site.reports[`${i}:fired`]);

    if (c.busy) {
      // Escape reaches the display page, whose process the loop does not hold.
      await sleep(1800);
      const pressed = Date.now();
      await key(display, id, 'Escape');
      await waitFor('the start screen during the loop', () => startScreenShown(display, id), { timeout: 2000, every: 50 });
      diagnostic(`Escape to start screen during the loop: ${Date.now() - pressed} ms`);
      // Left on, the loop ends with its web process, and the page is shown again.
      const hangs = count(stderr(), /the web process of the page .* stopped responding/g);
      await key(display, id, 'Escape');
      await waitFor('the looping page drawn again', shown, { timeout: 15000 });
      await waitFor('the hang ended', () => count(stderr(), /the web process of the page .* stopped responding/g) > hangs, { timeout: 30000 });
      busy.on = false;
      const ended = Date.now();
      assert.match(stderr(), new RegExp(`the web process of the page ${url.replace(/[.]/g, '\\.')} stopped responding( for \\d+ s)?; it is loaded again in 1 s\n`));
      await waitFor('the page asked for again', () => gets('/case', ended).length > 0, { timeout: 10000 });
      await waitFor('the page shown again', shown, { timeout: 10000 });
      assert.doesNotMatch(stderr(), /the display page is loaded again/, 'the display page\'s process was ended');
    } else if (c.navigates) {
      // The view may go elsewhere; the display page brings the configured address back at its tick.
      await waitFor('the page it went to', () => site.reports.evil);
      await waitFor('the page it went to drawn', () => fills(display, id, RED), { timeout: 5000 });
      const went = Date.now();
      delete site.reports.evil;
      await waitFor('the configured page asked for at the tick', () => gets('/case', went).length > 0, { timeout: PERIOD * 2 });
      await waitFor('the configured page shown again', shown, { timeout: 5000 });
      // The configured address, not a request the page's own navigation made.
      const methods = gets('/case', went).map((r) => r.method);
      assert.deepEqual(methods, methods.map(() => 'GET'), 'the configured page asked for with another method');
    } else {
      // The host's refusal comes after the attempt it refuses; a trick that is refused silently or
      // does nothing has no such line, and is given time instead.
      if (c.refusals) await waitFor('the refusal told', () => count(stderr(), c.refusals) - refusalsBefore >= c.refused, { timeout: 5000 });
      else await sleep(700);
      // Back at once or at the next tick, whatever the trick did to the view.
      await waitFor('the page on screen', shown, { timeout: PERIOD + 5000 });
      assert.equal(evils(), evilsBefore, 'the view went to another page');
    }
    if (c.refusals) {
      const refused = () => count(stderr(), c.refusals) - refusalsBefore;
      await waitFor('the refusal told', () => refused() >= c.refused, { timeout: 5000 }).catch(() => {});
      assert.equal(refused(), c.refused, stderr());
    }
    assert.deepEqual(await windows(), windowsBefore, 'a window opened');
    if (i === 0) assert.equal(site.reports['0:size'], '800x600');
    if (c.name.startsWith('a flood')) assert.equal(site.reports[`${i}:channel`], 'undefined');
    if (c.name.startsWith('a javascript:')) assert.equal(site.reports[`${i}:script`], url, 'ran as the page itself');

    const pressed = Date.now();
    await key(display, id, 'Escape');
    await waitFor('the start screen', () => startScreenShown(display, id), { timeout: 5000, every: 50 });
    diagnostic(`Escape to start screen: ${Date.now() - pressed} ms`);
    assert.equal(count(stdout(), /power (true|false)/g), toggles + (c.busy ? 4 : 2), 'one toggle a press');
  }
  await screenshot(display, join(outputDir(), 'hostile-end.png'));

  assert.equal(site.reports.trap, undefined, 'a file of the host was shown');
  assert.equal(site.reports.data, undefined, 'a data: document ran at the top');
  const added = filesUnder(data.root).filter((f) => !filesBefore.has(f));
  const own = (f) => /\/(\.cache|\.flatpak|dconf)\/|\/com\.vellmark\.vellmark-display\/(web\/|store\.json$)/.test(f);
  assert.deepEqual(added.filter((f) => !own(f)), [], 'files written under HOME');
  const payloads = filesUnder(data.root).filter((f) => /vd-payload/.test(f) || readFileSync(f).includes(PAYLOAD));
  assert.deepEqual(payloads, [], 'a download reached the disk');
  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, stderr());
  assert.deepEqual({ ...JSON.parse(data.read()), power: undefined }, { ...JSON.parse(storeBefore), power: undefined });
  assert.equal(JSON.parse(data.read()).power, false);
});
