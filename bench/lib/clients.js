// The clients the bench runs, each started one way: ours (the display, from a build), the floor (the
// smallest WebKitGTK window, bench/floor_client.cpp) and Chromium kiosk. Every start gets a fresh HOME
// and XDG folders, X11, no session bus; `stop` ends a client's whole tree.
'use strict'

const { spawn } = require('node:child_process')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const { reloadOverPipe } = require('./devtools.js')
const { tree } = require('./procfs.js')
const { sleep } = require('./util.js')

const IDENTIFIER = 'com.vellmark.vellmark-display'
const CHROMIUM = '/usr/bin/chromium'
const binaries = { ours: null, floor: null }

// The build whose display and floor are started (a variant's `binary` starts another display).
function useBuild(build) {
  binaries.ours = oursBinary(build)
  binaries.floor = path.join(build, 'bench', 'vd_floor_client')
}
const oursBinary = (build) => path.join(build, 'src', 'vellmark_display')

const tmpDirs = []
function freshDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix))
  fs.chmodSync(dir, 0o700)
  tmpDirs.push(dir)
  return dir
}
function removeDirs() {
  for (const dir of tmpDirs.splice(0)) fs.rmSync(dir, { recursive: true, force: true })
}

function baseEnv(display, home) {
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'), XDG_RUNTIME_DIR: home, GDK_BACKEND: 'x11', DISPLAY: display, NO_AT_BRIDGE: '1' }
  delete env.WAYLAND_DISPLAY
  delete env.GSK_RENDERER
  delete env.DBUS_SESSION_BUS_ADDRESS
  return env
}

// Started inside `cgroup` (a cgroup v2 folder) when one is given: a shell moves itself there and runs the
// program in its place, so that all the program starts, and the time of all that ends, is counted there.
function spawnIn(cgroup, file, argv, options) {
  if (!cgroup) return spawn(file, argv, options)
  return spawn('/bin/sh', ['-c', 'echo $$ > "$0/cgroup.procs" && exec "$@"', cgroup, file, ...argv], options)
}

// Standard error read line by line, each line stamped: our renewals are told there.
function keepLines(child) {
  child.lines = []
  let rest = ''
  child.stderr.on('data', (d) => {
    const t = performance.now()
    const parts = (rest + d).split('\n')
    rest = parts.pop()
    for (const text of parts) child.lines.push({ t, text })
  })
}

// Each client shows `url` (the page of the bench's server that `run` names when no url is given), or
// reloads it every `reloadMs` (ours: its interval; the floor and Chromium frame it unless told to reload
// top-level, see their variants). variant: url, env, args, cgroup, binary (ours from another build),
// reloadTop (Chromium).
const CLIENTS = {
  ours: {
    start(display, base, run, reloadMs, variant = {}) {
      const home = freshDir('vd-ours-')
      const env = { ...baseEnv(display, home), ...variant.env }
      const dir = path.join(env.XDG_DATA_HOME, IDENTIFIER)
      fs.mkdirSync(dir, { recursive: true })
      fs.writeFileSync(path.join(dir, 'store.json'), JSON.stringify({
        autostart: true, url: variant.url ?? `${base}/page/${run}`, intervalMin: '', intervalTime: reloadMs ?? 3600000, power: false,
      }, null, 2))
      const child = spawnIn(variant.cgroup, variant.binary ?? binaries.ours, [], { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] })
      keepLines(child)
      // Its status file (renewals, restarts) lies under XDG_RUNTIME_DIR.
      child.status = () => {
        try {
          return JSON.parse(fs.readFileSync(path.join(home, IDENTIFIER, 'status.json'), 'utf8'))
        } catch {
          return null
        }
      }
      return child
    },
  },
  floor: {
    start(display, base, run, reloadMs, variant = {}) {
      const home = freshDir('vd-floor-')
      const url = variant.url ?? (reloadMs ? `${base}/frame/${run}?ms=${reloadMs}` : `${base}/page/${run}`)
      const env = { ...baseEnv(display, home), ...variant.env }
      return spawnIn(variant.cgroup, binaries.floor, [url, ...(variant.args ?? [])], { env, detached: true, stdio: 'ignore' })
    },
  },
  chromium: {
    // variant.reloadTop: the page opened top-level and reloaded every `reloadMs` over the DevTools pipe,
    // as our host and the floor reload their views; otherwise a page of the server frames it.
    start(display, base, run, reloadMs, variant = {}) {
      const home = freshDir('vd-chromium-')
      const top = variant.reloadTop && reloadMs
      const url = variant.url ?? (reloadMs && !top ? `${base}/frame/${run}?ms=${reloadMs}` : `${base}/page/${run}`)
      const flags = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--kiosk', `--user-data-dir=${path.join(home, 'profile')}`,
        ...(top ? ['--remote-debugging-pipe'] : []), ...(variant.args ?? []), url]
      const stdio = top ? ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] : 'ignore'
      const child = spawnIn(variant.cgroup, CHROMIUM, flags, { env: { ...baseEnv(display, home), ...variant.env }, detached: true, stdio })
      if (top) reloadOverPipe(child, reloadMs)
      return child
    },
  },
}

async function stop(child) {
  child.beforeStop?.()
  const pids = tree(child.pid)
  const alive = (pid) => { try { process.kill(pid, 0); return true } catch { return false } }
  const signal = (sig) => {
    try { process.kill(-child.pid, sig) } catch {}
    for (const pid of pids) try { process.kill(pid, sig) } catch {}
  }
  signal('SIGTERM')
  for (let i = 0; i < 50 && pids.some(alive); i++) await sleep(100)
  if (pids.some(alive)) signal('SIGKILL')
  for (let i = 0; i < 20 && pids.some(alive); i++) await sleep(100)
}

// The renewals told on standard error: when, why, the old and the fresh process's sizes, the budget.
function renewals(lines) {
  const out = []
  for (const { t, text } of lines) {
    const m = /the content view was renewed \((.*)\): its web process held (.*?), the fresh one holds (.*)$/.exec(text)
    if (!m) continue
    const mib = (s) => (/^(\d+) MiB$/.exec(s) ? Number(/^(\d+)/.exec(s)[1]) : NaN)
    const soft = /(?:soft limit|memory budget) of (\d+) MiB/.exec(m[1])
    out.push({ t, why: m[1], oldMiB: mib(m[2]), freshMiB: mib(m[3]), softMiB: soft ? Number(soft[1]) : NaN })
  }
  return out
}

const failedRenewals = (lines) => lines.filter((l) => /could not be renewed/.test(l.text))

module.exports = { CLIENTS, useBuild, oursBinary, binaries, freshDir, removeDirs, stop, renewals, failedRenewals }
