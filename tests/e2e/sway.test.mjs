// The screen's own power on Wayland, under a real sway: headless, with its own runtime folder, and the
// display on GTK's Wayland backend. The display asks the compositor over wlr-output-power-management
// (sway's trace of its requests shows it as sway reads it), and what the compositor then did with its
// output, as swaymsg reads it back, must be what the display says and what the status file holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { accessSync, constants, readFileSync, readdirSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { IDENTIFIER, launch, makeDataDir, startServer, waitFor, TITLE } from './harness.mjs';
import { startBus } from './bus.mjs';
import { isRoot, sh, spawnProgram } from './deploy.mjs';

const onPath = (name) => (process.env.PATH ?? '').split(':').some((dir) => {
  try {
    accessSync(join(dir, name), constants.X_OK);
    return true;
  } catch {
    return false;
  }
});
const haveSway = onPath('sway') && onPath('swaymsg');

// Long enough that no tick reloads the page during the test: a load after a wake is the wake's own.
const PERIOD = 10 * 60 * 1000;
const WAY = 'wlr-output-power-management';

const readStatus = (data) => {
  try {
    return JSON.parse(readFileSync(join(data.root, IDENTIFIER, 'status.json'), 'utf8'));
  } catch {
    return null;
  }
};

// Only the display's window on the output: no X server, no bar, no borders.
const CONFIG = 'xwayland disable\ndefault_border none\n';

// sway headless in `dir`, which becomes its runtime folder (and the display's, as in a login session).
// sway refuses to run as root, so root runs it as nobody, who then owns the folder. WAYLAND_DEBUG makes
// it trace every request as it decodes it, against its own copy of the protocols.
async function startSway(dir) {
  chmodSync(dir, 0o700);
  writeFileSync(join(dir, 'sway.config'), CONFIG);
  if (isRoot) await sh('chown', ['nobody:nogroup', dir]);
  const user = isRoot ? ['setpriv', '--reuid=nobody', '--regid=nogroup', '--init-groups', '--'] : [];
  const [cmd, ...args] = [...user, 'sway', '-c', join(dir, 'sway.config')];
  const sway = spawnProgram(cmd, args, {
    PATH: process.env.PATH,
    HOME: dir,
    XDG_RUNTIME_DIR: dir,
    WLR_BACKENDS: 'headless',
    WLR_RENDERER: 'pixman',
    WLR_LIBINPUT_NO_DEVICES: '1',
    WLR_HEADLESS_OUTPUTS: '1',
    WAYLAND_DEBUG: 'server',
  });
  const [socket, ipc] = await waitFor('sway\'s sockets', () => {
    const names = readdirSync(dir);
    const wayland = names.find((n) => /^wayland-\d+$/.test(n));
    const control = names.find((n) => /^sway-ipc\..*\.sock$/.test(n));
    return wayland && control && [wayland, join(dir, control)];
  }).catch((error) => {
    error.message += `; sway exited ${sway.proc.exitCode}; its log:\n${sway.out.stderr.slice(-4000)}`;
    throw error;
  });
  const msg = async (...words) => JSON.parse((await sh('swaymsg', ['-r', ...words], {
    env: { PATH: process.env.PATH, SWAYSOCK: ipc },
  })).stdout);
  const outputs = await waitFor('sway\'s output', async () => {
    const list = await msg('-t', 'get_outputs').catch(() => []);
    return list.length > 0 && list;
  });
  const stop = () => {
    if (sway.proc.exitCode === null && sway.proc.signalCode === null) sway.proc.kill('SIGTERM');
    return sway.exited;
  };
  return { ...sway, socket, msg, output: outputs[0].name, stop };
}

// Whether the output is powered, as sway 1.7 says it ("dpms") and later ones do ("power").
const powered = (output) => ('power' in output ? output.power : output.dpms);

// Lines of sway's trace: a request of the output power object `id` as sway decoded it, and an event
// sway sent on it.
const literal = (text) => text.replace(/[.()]/g, '\\$&');
const request = (id, call) => new RegExp(`\\] zwlr_output_power_v1@${id}${literal(`.${call}`)}`);
const event = (id, call) => new RegExp(` -> zwlr_output_power_v1@${id}${literal(`.${call}`)}`);

// The display's window in sway's tree.
function findWindow(node) {
  if (node.name === TITLE && (node.type === 'con' || node.type === 'floating_con')) return node;
  for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) {
    const found = findWindow(child);
    if (found) return found;
  }
  return null;
}

test('under headless sway, screen-off asks the compositor to power its output off and says what it did; screen-on wakes it and loads the page at once',
  { skip: !haveSway && 'sway is not installed (bash scripts/setup.sh --test installs it)' }, async (t) => {
    const bus = await startBus();
    t.after(() => bus.stop());
    const server = await startServer({ '/board': '<!doctype html><body style="margin:0;background:#1e7a3c">board</body>' });
    t.after(() => server.stop());
    const url = `${server.url}/board`;
    const data = makeDataDir({ autostart: true, url, intervalMin: '', intervalTime: PERIOD, power: true });
    const sway = await startSway(data.root);
    let app = null;
    // The display goes before its compositor, and both before their folder.
    t.after(async () => {
      if (app) {
        app.kill();
        await app.exited;
      }
      await sway.stop();
      data.remove();
    });
    const isOn = async () => powered((await sway.msg('-t', 'get_outputs')).find((o) => o.name === sway.output));

    // What this sway can do with its output, asked of it directly: wlroots' headless backend refuses to
    // power an output off in some versions (Debian 12's 0.15 among them), and then no client can either.
    await sway.msg('output', sway.output, 'dpms', 'off');
    const canSleep = !(await isOn());
    await sway.msg('output', sway.output, 'dpms', 'on');
    await waitFor('the output on again after sway\'s own try', isOn, { timeout: 5000 });
    t.diagnostic(`this sway ${canSleep ? 'can' : 'cannot'} power its headless output off`);

    app = launch({
      data,
      env: { GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: sway.socket, DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
    const failed = (error) => {
      error.message += `; exit ${app.proc.exitCode}; stderr:\n${app.out.stderr}`;
      throw error;
    };
    const loads = () => server.hits.filter((h) => h.path === '/board');
    await waitFor('the page loaded', () => loads().length > 0 && readStatus(data)?.loaded, { timeout: 30000 }).catch(failed);
    const window = await waitFor('the window in sway\'s tree', async () => findWindow(await sway.msg('-t', 'get_tree')))
      .catch(failed);
    assert.equal(window.visible, true, 'the window is not shown on the output');

    // The display's own lines from `from` on; the web processes' GLib warnings are not its say.
    const said = (from) => app.out.stderr.slice(from).split('\n').filter((line) => line.startsWith('vellmark: the screen'));
    // A second round asks for the compositor's output objects anew, as the first one gave them back.
    for (const round of [1, 2]) {
      const from = app.out.stderr.length;
      const traced = sway.out.stderr.length;
      await bus.action('screen-off');
      await waitFor(`the line of the way taken (round ${round})`, () => said(from).length > 0).catch(failed);
      // sway's trace comes on a pipe of its own, maybe after the display's line.
      const inTrace = (what, pattern, since = traced) => waitFor(what, () => sway.out.stderr.slice(since).match(pattern),
        { timeout: 5000 }).catch((error) => {
        error.message += ` (round ${round}); sway's trace since then:\n${sway.out.stderr.slice(since).slice(-3000)}`;
        throw error;
      });
      const asked = await inTrace('sway asked for its output\'s power',
        /zwlr_output_power_manager_v1@\d+\.get_output_power\(new id zwlr_output_power_v1@(\d+), wl_output@\d+\)/);
      const power = asked[1];
      await inTrace('sway asked to power it off', request(power, 'set_mode(0)'));
      if (canSleep) {
        assert.deepEqual(said(from), [`vellmark: the screen is off by ${WAY}`]);
        await inTrace('sway\'s answer that it is off', event(power, 'mode(0)'));
        assert.equal(await isOn(), false, 'sway\'s output is still powered');
      } else {
        // The compositor kept its output on: the display says so, and falls back to the black window.
        assert.deepEqual(said(from), [
          'vellmark: the screen is off: the window is black, the pointer hidden (no way here switched the output off); '
          + `${WAY} failed (the compositor left 1 of its outputs on), the next way was tried`,
        ]);
        assert.equal(await isOn(), true, 'the output went off although sway could not do it itself');
        // Asked on again, so that a late power-off by sway would not leave it dark; its object given back.
        await inTrace('the output asked on again', request(power, 'set_mode(1)'));
        await inTrace('the output\'s object given back', request(power, 'destroy()'));
      }
      const status = readStatus(data);
      assert.equal(status?.screen, 'off');
      assert.equal(status?.screen_way, canSleep ? WAY : 'black window');

      const before = loads().length;
      const woken = Date.now();
      const awake = app.out.stderr.length;
      const wakeTraced = sway.out.stderr.length;
      await bus.action('screen-on');
      await waitFor(`the page asked for at once (round ${round})`, () => loads().length > before, { timeout: 5000 }).catch(failed);
      assert.ok(loads().at(-1).at >= woken);
      await waitFor(`the line of the wake (round ${round})`, () => said(awake).length > 0).catch(failed);
      assert.deepEqual(said(awake), [canSleep ? `vellmark: the screen is on by ${WAY}` : 'vellmark: the screen is on']);
      if (canSleep) {
        await inTrace('sway asked to power it on', request(power, 'set_mode(1)'), wakeTraced);
        await inTrace('sway\'s answer that it is on', event(power, 'mode(1)'), wakeTraced);
      }
      await waitFor('sway\'s output powered again', isOn, { timeout: 5000 });
      assert.equal(readStatus(data)?.screen, 'on');
      assert.equal(readStatus(data)?.on, true);
    }

    // Still connected, its window still there: no protocol error ended the display's connection.
    assert.equal(app.proc.exitCode, null, app.out.stderr);
    assert.ok(findWindow(await sway.msg('-t', 'get_tree')), 'the window left sway');
    assert.doesNotMatch(sway.out.stderr, /wl_display@\d+\.error\(/);
    assert.doesNotMatch(app.out.stderr, /Lost connection to Wayland compositor|Error (reading|flushing) .*display|protocol error/i);
  });
