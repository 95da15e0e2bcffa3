// Watching one client over a long run: our client started with its standard error kept, the tree's
// PSS and CPU sampled every second, the renewals it tells, the display page's ticks as the server
// sees them. Used by deck.js, leak.js and weeks.js.
'use strict'

const { spawn, spawnSync } = require('node:child_process')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const { performance } = require('node:perf_hooks')

const CLK_TCK = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim() || 100)
const IDENTIFIER = 'com.vellmark.vellmark-display'

// ---- /proc --------------------------------------------------------------------------------------

function stat(pid) {
  try {
    const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
    const rest = s.slice(s.lastIndexOf(')') + 2).split(' ')
    const comm = s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'))
    const n = (i) => Number(rest[i])
    return { pid: Number(pid), comm, ppid: n(1), own: n(11) + n(12), start: n(19) }
  } catch {
    return null
  }
}

// One reading of /proc serves every watch that samples within 100 ms of it: several clients watched
// at once would otherwise read every process's stat several times each quarter second.
let scanned = { t: -Infinity, byParent: null }
function processesByParent() {
  const now = performance.now()
  if (now - scanned.t < 100) return scanned.byParent
  const byParent = new Map()
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    const st = stat(name)
    if (!st) continue
    if (!byParent.has(st.ppid)) byParent.set(st.ppid, [])
    byParent.get(st.ppid).push(st)
  }
  scanned = { t: now, byParent }
  return byParent
}

function treeStats(root) {
  const byParent = processesByParent()
  const rootStat = stat(root)
  if (!rootStat) return []
  const out = []
  const queue = [rootStat]
  while (queue.length) {
    const st = queue.shift()
    out.push(st)
    queue.push(...(byParent.get(st.pid) ?? []))
  }
  return out
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))
    return m ? Number(m[1]) : 0
  } catch {
    return 0
  }
}

// ---- our client, with its standard error ----------------------------------------------------------

const dirs = []
function freshDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix))
  fs.chmodSync(dir, 0o700)
  dirs.push(dir)
  return dir
}
function removeDirs() {
  for (const dir of dirs.splice(0)) fs.rmSync(dir, { recursive: true, force: true })
}

// As the driver starts it (a fresh HOME and XDG folders, X11, no session bus), with `extraEnv` and
// standard error read line by line, each line stamped.
function startOurs(binary, display, url, periodMs, extraEnv = {}) {
  const home = freshDir('vd-weeks-')
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'), XDG_RUNTIME_DIR: home, GDK_BACKEND: 'x11', DISPLAY: display, NO_AT_BRIDGE: '1',
    ...extraEnv }
  delete env.WAYLAND_DISPLAY
  delete env.GSK_RENDERER
  delete env.DBUS_SESSION_BUS_ADDRESS
  const dir = path.join(env.XDG_DATA_HOME, IDENTIFIER)
  fs.mkdirSync(dir, { recursive: true })
  fs.writeFileSync(path.join(dir, 'store.json'), JSON.stringify({
    autostart: true, url, intervalMin: '', intervalTime: periodMs, power: false,
  }, null, 2))
  const child = spawn(binary, [], { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] })
  const lines = []
  let rest = ''
  child.stderr.on('data', (d) => {
    const t = performance.now()
    const parts = (rest + d).split('\n')
    rest = parts.pop()
    for (const text of parts) lines.push({ t, text })
  })
  const statusFile = path.join(home, IDENTIFIER, 'status.json')
  const status = () => {
    try {
      return JSON.parse(fs.readFileSync(statusFile, 'utf8'))
    } catch {
      return null
    }
  }
  return { child, lines, status }
}

// The renewals told on standard error: when, why, the old and the fresh process's sizes, the soft limit.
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

// ---- sampling -----------------------------------------------------------------------------------

// Samples the tree of `root` every 250 ms: the CPU it has used since the start and, every `pssEveryMs`, its
// PSS, that of the content's web processes (every web process but the oldest, which is the display
// page's, for our client) and their number. CPU is each process's own time as last seen, summed over
// every process ever seen in the tree, so that processes that ended still count: their parents' reaped
// time does not hold them, since a web process ended with its sandbox is reaped outside the tree (it
// lost two thirds of the CPU of a fresh view per tick). What a process spends in its last 250 ms is missed.
class Watch {
  constructor(root, { pssEveryMs = 250, ours = true } = {}) {
    this.root = root
    this.ours = ours
    this.samples = []
    this.t0 = performance.now()
    this.own = new Map()
    this.cpu0 = null
    this.cpu = 0
    this.lastPss = -Infinity
    this.pssEveryMs = pssEveryMs
    this.timer = setInterval(() => this.sample(), 250)
    this.sample()
  }

  sample(force = false) {
    const procs = treeStats(this.root)
    if (!procs.length) return null
    for (const p of procs) this.own.set(`${p.pid}:${p.start}`, p.own)
    let cpu = 0
    for (const v of this.own.values()) cpu += v
    if (this.cpu0 === null) this.cpu0 = cpu
    this.cpu = ((cpu - this.cpu0) * 1000) / CLK_TCK
    const now = performance.now()
    if (!force && now - this.lastPss < this.pssEveryMs) return null
    this.lastPss = now
    let total = 0, content = 0
    const web = procs.filter((p) => p.comm.startsWith('WebKitWebProces')).sort((a, b) => a.start - b.start)
    const page = this.ours ? web[0]?.pid : undefined
    const contentPids = new Set(web.filter((p) => p.pid !== page).map((p) => p.pid))
    for (const p of procs) {
      const kib = pssKiB(p.pid)
      total += kib
      if (contentPids.has(p.pid)) content += kib
    }
    const s = { t: now, pss: total / 1024, content: content / 1024, views: contentPids.size, cpuMs: this.cpu }
    this.samples.push(s)
    return s
  }

  // The sample nearest to time `t`.
  at(t) {
    let best = null
    for (const s of this.samples) if (!best || Math.abs(s.t - t) < Math.abs(best.t - t)) best = s
    return best
  }

  now() {
    return this.sample(true) ?? this.samples.at(-1)
  }

  // The mean of the samples from `from` to `to`: the size over one period, whatever part of a renewal
  // or a frame's replacement an instant would catch.
  mean(from, to) {
    const inside = this.samples.filter((s) => s.t >= from && s.t <= to)
    if (!inside.length) return this.at((from + to) / 2)
    const avg = (key) => inside.reduce((sum, s) => sum + s[key], 0) / inside.length
    return { t: (from + to) / 2, pss: avg('pss'), content: avg('content'), cpuMs: this.at(to).cpuMs }
  }

  max(key, from = 0, to = Infinity) {
    let best = null
    for (const s of this.samples) if (s.t >= from && s.t <= to && (!best || s[key] > best[key])) best = s
    return best
  }

  stop() {
    clearInterval(this.timer)
  }
}

// The display page's ticks among the requests of its address (times): the fresh view of a renewal and the
// reload that revalidates it straight after come as a second request within a period, and are one tick.
function ticks(times, periodMs) {
  const out = []
  for (const t of times) if (!out.length || t - out.at(-1) >= 0.7 * periodMs) out.push(t)
  return out
}

// Ticks that never came: a gap of more than 1.5 periods counts as round(gap / period) - 1.
function lostTicks(tickTimes, periodMs) {
  let lost = 0, longest = 0
  for (let i = 1; i < tickTimes.length; i++) {
    const gap = tickTimes[i] - tickTimes[i - 1]
    longest = Math.max(longest, gap)
    if (gap > 1.5 * periodMs) lost += Math.round(gap / periodMs) - 1
  }
  return { lost, longest }
}

// A line for a progress file, so that a run cut short still leaves its figures.
function progress(file, text) {
  const line = `${new Date().toISOString()} ${text}\n`
  fs.appendFileSync(file, line)
}

module.exports = { pssKiB, startOurs, removeDirs, renewals, failedRenewals, Watch, ticks, lostTicks, progress, treeStats, CLK_TCK }
