// The log: standard error carries only meaningful lines, also with media on a box without sound.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { openDisplay, waitFor } from './harness.mjs';
import { startFileServer, toneWav } from './deploy.mjs';

const soundless = !(existsSync('/dev/snd') && readdirSync('/dev/snd').some((f) => /^pcm.*p$/.test(f)));
const lines = (text) => text.split('\n').filter((l) => l.trim()).length;

test('a page with a looping video reloaded ten times adds no line to standard error', { skip: !soundless && 'this box has sound' }, async (t) => {
  const server = await startFileServer({
    '/media': { type: 'text/html', body: '<!doctype html><video autoplay loop src="/tone.wav"></video>' },
    '/tone.wav': { type: 'audio/wav', body: toneWav() },
  });
  t.after(() => server.stop());
  const store = { autostart: true, url: `${server.url}/media`, intervalMin: '', intervalTime: 1000, power: false };
  const { app } = await openDisplay(t, { store });
  const loads = () => server.hits.filter((p) => p === '/media').length;

  // What a load writes is written before the load after next is asked for.
  const twoLoadsOn = (what) => {
    const from = loads();
    return waitFor(what, () => loads() >= from + 2, { timeout: 30000 });
  };
  await waitFor('the media playing', () => server.hits.includes('/tone.wav'), { timeout: 30000 });
  await twoLoadsOn('two loads after the media played');
  const atStart = app.out.stderr;
  await waitFor('ten reloads', () => loads() >= 11, { timeout: 60000 });
  await twoLoadsOn('two loads after the tenth reload');
  assert.equal(lines(app.out.stderr), lines(atStart), `at start:\n${atStart}\nafter ten reloads:\n${app.out.stderr}`);
  // The toolkit's start-up warnings about absent buses stay out as well; the program's own lines
  // ("vellmark: no session bus: ...") are not the toolkit's.
  const toolkit = app.out.stderr.split('\n').filter((l) => !l.startsWith('vellmark: ')).join('\n');
  assert.doesNotMatch(toolkit, /session bus|a11y bus|D-Bus|ALSA|Settings portal/);
});
