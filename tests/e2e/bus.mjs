// A private session bus for a test, and the operator's `gapplication action` over it.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { IDENTIFIER, waitFor } from './harness.mjs';

const run = promisify(execFile);

// A private session bus, as a login session has one; it ends with its session, when `cat` does.
export async function startBus() {
  const proc = spawn('dbus-run-session', ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat'], {
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  let text = '';
  proc.stdout.on('data', (d) => (text += d));
  const address = await waitFor('the session bus', () => text.includes('\n') && text.trim());
  return {
    address,
    // What the operator types: `gapplication action ID NAME [PARAMETER]`.
    action: (...args) => run('gapplication', ['action', IDENTIFIER, ...args], {
      env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: address },
    }),
    // As a desktop session does: services started on the bus, the portal among them, reach the display.
    session: (display) => run('dbus-update-activation-environment', [`DISPLAY=${display}`], {
      env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: address },
    }),
    stop: () => {
      proc.stdin.end();
      return exited;
    },
  };
}
