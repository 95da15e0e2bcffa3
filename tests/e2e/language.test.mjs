// The language pages are told follows the user's locale, in the page's scripts and in the HTTP
// Accept-Language; a C locale reads as en-US, which every page understands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { openDisplay, waitFor, startServer } from './harness.mjs';

// What the page sees, sent back to the server; the number format is what a dashboard builds from
// navigator.language, and what throws on a tag such as "C".
const REPORT = `<!doctype html><body><script>
  let intl;
  try { intl = new Intl.NumberFormat(navigator.language).resolvedOptions().locale; } catch (e) { intl = String(e); }
  const report = { language: navigator.language, languages: JSON.stringify(navigator.languages), intl };
  fetch('/report?' + new URLSearchParams(report));
</script></body>`;

// The harness starts the program with none of the caller's locale variables (LC_ALL, LANGUAGE and
// LC_MESSAGES unset), so LANG alone decides.
// WebKit tells scripts the first language alone (navigator.languages holds only navigator.language);
// the whole list, in order, is in the Accept-Language.
const CASES = [
  { lang: 'C.UTF-8', language: 'en-US', accept: /^en-US$/i },
  { lang: 'de_DE.UTF-8', language: 'de-DE', accept: /^de-DE,\s*de;q=0\.\d+,\s*en-US;q=0\.\d+$/i },
];

test('pages are told the locale\'s languages', async (t) => {
  const installed = execFileSync('locale', ['-a'], { encoding: 'utf8' }).split('\n');
  assert.ok(installed.some((l) => /^de_DE\.utf-?8$/i.test(l)), 'the de_DE.UTF-8 locale is missing: run scripts/setup.sh --test');

  for (const c of CASES) {
    await t.test(`LANG=${c.lang}`, async (t) => {
      const server = await startServer({ '/page': REPORT, '/report': '' });
      t.after(() => server.stop());
      const store = { autostart: true, url: `${server.url}/page`, intervalMin: '', intervalTime: 600000 };
      const { app } = await openDisplay(t, { store, env: { LANG: c.lang } });
      const report = await waitFor('the page\'s report', () => server.hits.find((h) => h.path === '/report'), { timeout: 30000 })
        .catch((error) => { error.message += `; stderr: ${app.out.stderr}`; throw error; });
      const page = server.hits.find((h) => h.path === '/page');

      const { language, languages, intl } = report.query;
      t.diagnostic(`navigator.languages ${languages}; Intl ${intl}; Accept-Language: ${page.headers['accept-language']}`);
      assert.equal(language, c.language);
      assert.equal(JSON.parse(languages)[0], c.language);
      assert.equal(intl, c.language, 'a number format for navigator.language');
      assert.match(page.headers['accept-language'] ?? '', c.accept, 'the Accept-Language of the page\'s load');
    });
  }
});
