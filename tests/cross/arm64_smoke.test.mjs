// The arm64 program itself, run through qemu-user in its build root against an Xvfb of the host's (X
// does not care which machine its clients are for): its window opens and shows the start screen.
// Emulated WebKit is slow, so the limits are generous; the heartbeat may end the page's first web
// process while it starts, and the display brings it back on its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb, findWindow, waitForStartScreen, screenshot, outputDir } from '../e2e/harness.mjs';
import { spawnProgram } from '../e2e/deploy.mjs';

const SRC = fileURLToPath(new URL('../..', import.meta.url)).replace(/\/$/, '');
const BUILD = resolve(SRC, process.env.VD_BUILD_DIR || 'build');
process.env.VD_TEST_OUTPUT ||= join(BUILD, 'test-output');
const LIMIT_S = Number(process.env.VD_ARM64_SMOKE_LIMIT_S || 300);

test('the arm64 program opens its window and shows the start screen under emulation', { timeout: (LIMIT_S + 60) * 1000 }, async (t) => {
  const xvfb = await startXvfb();
  const started = Date.now();
  // Under qemu-user, WebKit's web processes end at once inside its sandbox (bwrap); so they run without.
  const app = spawnProgram('bash', [join(SRC, 'scripts/cross/enter.sh'), '--emulate', join(BUILD, 'arm64-root'), SRC, BUILD,
    '/tmp/.X11-unix', '--', 'env', `DISPLAY=${xvfb.display}`, 'HOME=/tmp/home', 'XDG_RUNTIME_DIR=/tmp', 'GDK_BACKEND=x11',
    'NO_AT_BRIDGE=1', 'WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1', join(BUILD, 'arm64/src/vellmark_display')], process.env);
  t.after(async () => {
    app.kill();
    await app.exited;
    await xvfb.stop();
  });
  const id = await findWindow(xvfb.display, LIMIT_S * 1000).catch((error) => {
    error.message += `; exit ${app.proc.exitCode}; stderr: ${app.out.stderr}`;
    throw error;
  });
  const window = (Date.now() - started) / 1000;
  await waitForStartScreen({ display: xvfb.display, id }, { timeout: LIMIT_S * 1000 - (Date.now() - started) }).catch((error) => {
    error.message += `; stderr: ${app.out.stderr}`;
    throw error;
  });
  const shown = (Date.now() - started) / 1000;
  await screenshot(xvfb.display, join(outputDir(), 'arm64-start-screen.png'));
  const restarts = app.out.stderr.match(/stopped responding|web process .* ended/g)?.length ?? 0;
  t.diagnostic(`window after ${window.toFixed(1)} s, start screen after ${shown.toFixed(1)} s, ${restarts} web process restarts`);
  assert.equal(app.proc.exitCode, null, 'still running');
});
