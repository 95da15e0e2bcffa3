// Helpers for the tests of the installed program: the package, and the kiosk session under cage.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { chmodSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { waitFor } from './harness.mjs';

export const run = promisify(execFile);
export const PACKAGE = 'vellmark-display';
export const APP_ID = 'com.vellmark.vellmark-display';
export const isRoot = process.getuid?.() === 0;

// A command's output, or its failure with what it printed.
export async function sh(cmd, args, options = {}) {
  try {
    return await run(cmd, args, { maxBuffer: 16 << 20, ...options });
  } catch (error) {
    error.message += `\n${error.stdout ?? ''}${error.stderr ?? ''}`;
    throw error;
  }
}

// Starts `exe` with exactly `env`, collecting its output.
// With `ownStderr`, the program's standard error is the pipe on descriptor 3, and out.stderr holds it
// apart from what a compositor in between writes (out.session).
export function spawnProgram(exe, args, env, { ownStderr = false } = {}) {
  const proc = spawn(exe, args, { env, stdio: ['ignore', 'pipe', 'pipe', ...(ownStderr ? ['pipe'] : [])] });
  const out = { stdout: '', stderr: '', session: '' };
  proc.stdout.on('data', (d) => (out.stdout += d));
  if (ownStderr) {
    proc.stdio[3].on('data', (d) => (out.stderr += d));
    proc.stderr.on('data', (d) => (out.session += d));
  } else {
    proc.stderr.on('data', (d) => (out.stderr += d));
  }
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return { proc, out, exited, kill: () => proc.exitCode === null && proc.signalCode === null && proc.kill('SIGKILL') };
}

// Runs `exe` as the only program of a kiosk session under cage, with software rendering and no input
// devices of its own. cage refuses to run as root, so root runs it as nobody, whose data and runtime
// folder `data.root` then becomes. Debian's cage offers no virtual keyboard, and its headless backend
// takes no input at all; so cage runs nested on the given X server (its X11 backend), where xdotool's
// keys reach cage's output window and cage hands them on to its Wayland client.
export async function startKiosk({ exe, data, display, env = {} }) {
  const user = isRoot ? ['setpriv', '--reuid=nobody', '--regid=nogroup', '--init-groups', '--'] : [];
  if (isRoot) await sh('chown', ['-R', 'nobody:nogroup', data.root]);
  chmodSync(data.root, 0o700);
  const sessionEnv = {
    PATH: process.env.PATH,
    HOME: data.root,
    XDG_DATA_HOME: join(data.root, 'data'),
    XDG_RUNTIME_DIR: data.root,
    DISPLAY: display,
    WLR_BACKENDS: 'x11',
    WLR_RENDERER: 'pixman',
    WLR_LIBINPUT_NO_DEVICES: '1',
    // The program itself may only use Wayland.
    GDK_BACKEND: 'wayland',
    NO_AT_BRIDGE: '1',
  };
  // cage's own log lines would otherwise land amid the program's, even in the middle of a line.
  const client = ['sh', '-c', 'exec "$0" 2>&3 3>&-', exe];
  const [cmd, ...args] = [...user, 'cage', '--', ...client];
  const session = spawnProgram(cmd, args, { ...sessionEnv, ...env }, { ownStderr: true });
  const output = await waitFor('the compositor\'s output', async () => {
    const { stdout } = await sh('xwininfo', ['-root', '-children', '-display', display]);
    return stdout.match(/^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+0\+0/m);
  });
  const [, window, width, height] = output;
  const key = (keys) => sh('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', keys], {
    env: { ...process.env, DISPLAY: display },
  });
  return { ...session, key, window, width: Number(width), height: Number(height) };
}

// A loopback server of `files` ({ path: { type, body } }), counting the requests per path.
export async function startFileServer(files) {
  const hits = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    hits.push(path);
    const file = files[path];
    res.writeHead(file ? 200 : 404, { 'Content-Type': file?.type ?? 'text/plain', 'Cache-Control': 'no-store' });
    res.end(file?.body ?? 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, hits, stop: () => new Promise((r) => server.close(r)) };
}

// A second of a quiet tone as 8 kHz, 16-bit mono WAV: media that needs an audio sink to play.
export function toneWav(seconds = 1, rate = 8000) {
  const n = seconds * rate;
  const b = Buffer.alloc(44 + n * 2);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n * 2, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(2000 * Math.sin(i / 4)), 44 + i * 2);
  return b;
}
