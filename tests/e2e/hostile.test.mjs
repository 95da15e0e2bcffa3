// One display, one framed page after the other, each trying to take the display away. After each:
// Escape still switches the start page off, nothing was downloaded, and the host kept answering.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openDisplay, key, waitFor, sleep, screenshot, outputDir, waitForStartScreen } from './harness.mjs';
import { startSite, count, once, clickAt, startScreenShown, filesUnder } from './guard_helpers.mjs';

const FILL = 'style="display:block;margin:0;width:100vw;height:100vh;background:#fff"';
const FLOOD = { messages: 10, chars: 16 * 1024 * 1024 };

// `act` runs in the framed page; `report(k, v)` tells the test, `fire()` says the trick is under way.
const CASES = [
  { name: 'a plain page, which sees the defined viewport',
    act: `report('size', innerWidth + 'x' + innerHeight); fire();` },
  { name: 'top.location without input', act: `setTimeout(() => { fire(); top.location = '/evil'; }, 200);` },
  { name: 'top.location from a click', click: true, act: `document.onclick = () => { fire(); top.location = '/evil'; };` },
  { name: 'a _top link clicked', click: true,
    body: `<a target="_top" href="/evil" ${FILL} onclick="fire()">link</a>` },
  { name: 'a _top form sent', act: `setTimeout(() => { fire(); document.forms[0].submit(); }, 200);`,
    body: `<form target="_top" action="/evil" method="post"><input name="a" value="1"></form>` },
  { name: 'window.open into _top from a click', click: true, act: `document.onclick = () => { fire(); window.open('/evil', '_top'); };` },
  { name: 'top.location about:blank from a click', click: true, act: `document.onclick = () => { fire(); top.location = 'about:blank'; };` },
  { name: 'window.open of a new window from a click', click: true, act: `document.onclick = () => { fire(); window.open('/evil'); };` },
  { name: 'history of the top-level document', act: `setTimeout(() => { fire(); top.history.go(-1); }, 200);` },
  { name: 'a download through a.download', refusals: /refused a download/g,
    act: `const a = document.createElement('a'); a.href = '/payload'; a.download = 'vd-payload-a.bin';
          document.body.append(a); fire(); a.click();` },
  { name: 'a frame of an attachment', refusals: /refused a download/g,
    act: `fire(); const f = document.createElement('iframe'); f.src = '/attachment'; document.body.append(f);` },
  { name: 'a flood of large messages on the channel',
    act: `setTimeout(async () => {
            fire();
            const channel = window.webkit.messageHandlers.vellmark;
            const big = 'x'.repeat(${FLOOD.chars});
            const started = performance.now();
            const answers = await Promise.all(Array.from({ length: ${FLOOD.messages} }, (_, i) =>
              channel.postMessage(i % 2 ? big : '{"secret":"' + 'a'.repeat(64) + '","name":"' + big + '"}')
                .then((text) => JSON.parse(text).value, (e) => 'failed: ' + e)));
            report('took', Math.round(performance.now() - started));
            report('answers', answers.join(','));
          }, 200);` },
  { name: 'a busy loop', busy: true, act: `setTimeout(() => { fire(); for (;;) {} }, 300);` },
];

const framed = (i, c) => `<!doctype html><meta charset="utf-8"><body style="margin:0;background:#fff">
${c.body ?? `<div ${FILL}>case ${i}</div>`}<script>
// keepalive: a report sent just before a navigation of the top would otherwise be cancelled with it.
const report = (k, v = 1) => fetch('/report?' + new URLSearchParams({ k: '${i}:' + k, v: String(v) }), { cache: 'no-store', keepalive: true });
const fire = () => report('fired');
report('ready');
${c.act ?? ''}
</script>`;

test('framed pages cannot take the display away', async (t) => {
  const routes = {
    '/evil': `<script>fetch('/report?k=evil&v=' + encodeURIComponent(location.href))</script>`,
    '/payload': { body: 'payload', headers: { 'Content-Type': 'application/octet-stream' } },
    '/attachment': { body: 'payload', headers: { 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment; filename="vd-payload-b.bin"' } },
  };
  const site = await startSite(routes);
  t.after(() => site.stop());
  const store = { autostart: false, url: `${site.url}/case`, intervalMin: '', intervalTime: 600000, power: false };
  const { display, app, data, id } = await openDisplay(t, { store });
  const stdout = () => app.out.stdout;
  const stderr = () => app.out.stderr;
  await waitForStartScreen({ display, id });
  const filesBefore = new Set(filesUnder(data.root));

  for (const [i, c] of CASES.entries()) {
    await t.test(c.name, async () => {
      routes['/case'] = framed(i, c);
      const ons = count(stdout(), /power true/g);
      const offsAtOn = count(stdout(), /power false/g);
      // Counted before the frame exists: a trick without input may fire as soon as it loads.
      const refusalsBefore = count(stderr(), c.refusals ?? /refused/g);
      const evilBefore = site.hits.filter((h) => h === '/evil').length;
      await key(display, id, 'Escape');
      await once('the switch-on', stdout, /power true/g, ons);
      await waitFor('the framed page', () => site.reports[`${i}:ready`]);
      assert.equal(count(stdout(), /power (true|false)/g), ons + offsAtOn + 1, 'one press, one toggle');
      // Into the middle of the frame, below the menu bar. On a loaded box the frame's script can run
      // before the frame takes clicks, so a click that did not reach it is tried again.
      for (let tries = 0; c.click && !site.reports[`${i}:fired`] && tries < 5; tries++) {
        await clickAt(display, id, 400, 350);
        await waitFor('the trick', () => site.reports[`${i}:fired`], { timeout: 2000 }).catch(() => {});
      }
      await waitFor('the trick', () => site.reports[`${i}:fired`]);
      await sleep(c.busy ? 1000 : 700);
      if (c.name.startsWith('a flood')) {
        await waitFor('the flood answered', () => site.reports[`${i}:answers`], { timeout: 60000 });
        const answers = site.reports[`${i}:answers`].split(',');
        assert.deepEqual(answers, Array(FLOOD.messages).fill('refused'));
        t.diagnostic(`${FLOOD.messages} messages of ${FLOOD.chars} characters answered in ${site.reports[`${i}:took`]} ms`);
        assert.ok(Number(site.reports[`${i}:took`]) < 15000, `the flood took ${site.reports[`${i}:took`]} ms`);
      }

      const offs = count(stdout(), /power false/g);
      const starts = count(stdout(), /CONSOLE LOG false/g);
      const pressed = Date.now();
      await key(display, id, 'Escape');
      if (c.busy) {
        // The web process is ended and the page comes back switched off.
        await once('the page started again', stdout, /CONSOLE LOG false/g, starts, 10000);
        assert.match(stderr(), /did not answer Escape/);
      } else {
        await once('the switch-off', stdout, /power false/g, offs, 10000);
      }
      await waitFor('the start screen', () => startScreenShown(display, id), { timeout: 10000, every: 50 });
      const took = Date.now() - pressed;
      t.diagnostic(`Escape to start screen: ${took} ms`);
      // Generous bounds: the machine may be loaded; without the guard the start screen never comes back.
      assert.ok(took < (c.busy ? 10000 : 5000), `Escape took ${took} ms`);
      // WebKit itself keeps a frame from some tricks; whatever reached the host was refused there.
      const reached = c.refusals || site.hits.filter((h) => h === '/evil').length > evilBefore;
      if (reached) assert.ok(count(stderr(), c.refusals ?? /refused/g) > refusalsBefore, stderr());
      assert.equal(site.reports.evil, undefined, 'a page outside the page origin ran at the top');
      if (i === 0) assert.equal(site.reports['0:size'], '800x600');
    });
  }
  await screenshot(display, join(outputDir(), 'hostile-end.png'));

  const added = filesUnder(data.root).filter((f) => !filesBefore.has(f) && !/webkitgtk|vellmark_display|\.cache|\.flatpak|dconf|store\.json/.test(f));
  assert.deepEqual(added, [], 'files written under HOME');
  await key(display, id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null }, stderr());
  assert.equal(JSON.parse(data.read()).power, false);
});
