// The settings' zoom scales every page in the content view, as a browser's zoom does, and takes effect
// live when pushed; a value that is no such number is named once and taken as 1.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { openDisplay, startServer, waitFor, windowImage } from './harness.mjs';

// A box 200 CSS pixels wide in the page's top left corner, on white.
const BOARD = `<!doctype html><body style="margin:0;background:#fff">
  <div style="width:200px;height:100px;background:#00f"></div></body>`;

// The widest run of the box's blue in any row of the window.
async function boxWidth(display, id) {
  const image = await windowImage(display, id);
  let widest = 0;
  for (let y = 0; y < image.height; y += 4) {
    let run = 0;
    for (let x = 0; x < image.width; x++) {
      const [r, g, b] = image.at(x, y);
      run = r < 40 && g < 40 && b > 215 ? run + 1 : 0;
      widest = Math.max(widest, run);
    }
  }
  return widest;
}

test('zoom scales the page, a pushed zoom applies live, and bad values are taken as 1', { timeout: 120000 }, async (t) => {
  const server = await startServer({ '/board': BOARD });
  t.after(() => server.stop());
  const settings = { autostart: true, url: `${server.url}/board`, intervalMin: '', intervalTime: 600000 };
  const { display, app, data, id } = await openDisplay(t, { store: { ...settings, zoom: 1.5 } });
  const width = (expected) =>
    waitFor(`the box ${expected} pixels wide`, async () => (await boxWidth(display, id)) === expected, { timeout: 15000 })
      .catch(async (error) => {
        error.message += ` (it is ${await boxWidth(display, id)}); ${app.out.stderr}`;
        throw error;
      });
  await width(300);

  writeFileSync(data.file, JSON.stringify({ ...settings, zoom: 2 }, null, 2));
  await width(400);

  const lines = () => app.out.stderr.match(/the setting zoom .* is not a number from 0\.25 to 5; pages are drawn at 1/g)?.length ?? 0;
  for (const [n, bad] of ['"2"', '-1', '0', '100', '"NaN"'].entries()) {
    writeFileSync(data.file, `{"url": "${settings.url}", "autostart": true, "intervalMin": "", "intervalTime": 600000, "zoom": ${bad}}`);
    await waitFor(`the line for zoom ${bad}`, () => lines() === n + 1, { timeout: 10000 });
    await width(200);
  }
  assert.equal(lines(), 5, app.out.stderr);
  assert.match(app.out.stderr, /the setting zoom "NaN" is not a number/);
});
