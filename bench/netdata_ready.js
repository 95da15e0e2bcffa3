// When a page loaded unseen is ready, measured on Netdata's live dashboard: our display with every tick
// in a fresh view, once for each quiet of the readiness rule (VELLMARK_READY_QUIET_MS), each on an Xvfb
// of its own at the same time, sharing one Netdata. The screen is captured as often as `import` allows
// (about every 100 ms); each fresh web process's start and the end of the one it replaced are read
// from /proc every 100 ms. What it tells: which frames around a swap are not the dashboard fully drawn,
// and how long a fresh view waited unseen, for each quiet.
'use strict'

const { spawn } = require('node:child_process')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const { CLIENTS, stop } = require('./lib/clients.js')
const { treeStats } = require('./lib/procfs.js')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { log, sleep } = require('./lib/util.js')
const { startXvfb, capture, savePpm } = require('./lib/xvfb.js')
const { startNetdata, fitWindow, frameStats, drawn, SCREEN } = require('./netdata.js')

// A loop on every core at the lowest priority, so that the CPU chart holds data that shows (a quiet box's
// few per cent are a line): the displays and Netdata, at the usual priority, come first.
function burn() {
  const loops = os.cpus().map(() => spawn('nice', ['-n', '19', 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore' }))
  return () => loops.forEach((p) => p.kill('SIGKILL'))
}

// One display at `quiet` ms: `ticks` ticks every `periodMs`, each in a fresh view.
async function oneQuiet(nd, quiet, { ticks, periodMs, frameDir }) {
  const xvfb = await startXvfb()
  const env = { VELLMARK_CONTENT_MEMORY_MIB: undefined, VELLMARK_FRESH_VIEW_EVERY_TICK: '1',
    ...(quiet === 'default' ? {} : { VELLMARK_READY_QUIET_MS: String(quiet) }) }
  const child = CLIENTS.ours.start(xvfb.display, nd.base, null, periodMs, { url: `${nd.base}/#;update_always=true`, env })
  const r = { quiet, frames: [], saved: [], procs: new Map(), problems: [] }
  try {
    await fitWindow(xvfb.display, ['--name', '^Vellmark - Display$'])
    const t0 = performance.now()
    // Web processes by pid: when first and last seen.
    const seen = setInterval(() => {
      const now = performance.now() - t0
      for (const p of treeStats(child.pid)) {
        if (!p.comm.startsWith('WebKitWebProces')) continue
        const key = `${p.pid}:${p.start}`
        if (!r.procs.has(key)) r.procs.set(key, { first: now, last: now, start: p.start })
        r.procs.get(key).last = now
      }
    }, 100)
    const end = t0 + (ticks + 1.5) * periodMs
    let shown = false
    try {
      while (performance.now() < end && child.exitCode === null) {
        const t = performance.now()
        try {
          const raw = await capture(xvfb.display, SCREEN)
          const f = { t: t - t0, ...frameStats(raw, SCREEN) }
          f.drawn = drawn(f)
          shown ||= f.drawn
          const keep = (name) => {
            const file = path.join(frameDir, `ready-${quiet}-${name}${Math.round(f.t)}ms.ppm`)
            savePpm(file, SCREEN, raw)
            r.saved.push(file)
          }
          // Before the dashboard first showed drawn, one frame in 10 s, to tell a run that never got there.
          if (!shown && r.saved.length < 3 && f.t >= 10000 * (r.saved.length + 1)) keep('before-')
          if (shown) {
            r.frames.push(f)
            if (!f.drawn && r.saved.length < 8) keep('')
          }
        } catch (e) {
          log(`ready: a capture at quiet ${quiet} failed: ${e.message}`)
        }
        await sleep(Math.max(0, 100 - (performance.now() - t)))
      }
    } finally {
      clearInterval(seen)
    }
    r.problems = child.lines.filter((l) => /READY_QUIET|could not be/.test(l.text)).map((l) => l.text)
  } finally {
    await stop(child)
    xvfb.stop()
  }
  analyse(r)
  return r
}

// The swaps: every content process after the first (the display page's is the oldest of all) replaced
// the one before it, whose last sighting is the swap (to 100 ms).
function analyse(r) {
  const procs = [...r.procs.values()].sort((a, b) => a.start - b.start || a.first - b.first)
  const content = procs.slice(1)
  r.swaps = []
  for (let i = 1; i < content.length; i++) {
    const fresh = content[i], old = content[i - 1]
    // An old view's process still seen at the run's end was never replaced; one gone before the fresh one
    // came was the view made ready at start, not a swap.
    if (old.last >= fresh.last || old.last < fresh.first) continue
    const at = old.last
    const around = r.frames.filter((f) => f.t >= at - 2000 && f.t <= at + 3000)
    r.swaps.push({ started: fresh.first, at, unseenMs: at - fresh.first, frames: around.length, bad: around.filter((f) => !f.drawn).length })
  }
}

async function netdataReadyRun(opts) {
  const { quiets, tmp } = opts
  fs.mkdirSync(opts.frameDir, { recursive: true })
  const unburn = burn()
  const nd = await startNetdata(path.join(tmp, 'netdata'))
  try {
    // Its chart of the CPU shows data from its start on: some first, so that a drawn chart is seen.
    await sleep(opts.warmMs)
    log(`netdata on ${nd.base}; quiets ${quiets.join(', ')} at once, ${opts.ticks} ticks every ${opts.periodMs} ms, each in a fresh view`)
    return await Promise.all(quiets.map((q) => oneQuiet(nd, q, opts)))
  } finally {
    await stop(nd.child)
    unburn()
  }
}

function netdataReadyReport(runs, opts) {
  const rows = [['quiet (ms)', 'swaps', 'unseen, fresh start to swap (ms)', 'frames', 'not drawn', 'around swaps: frames / not drawn']]
  for (const r of runs) {
    const bad = r.frames.filter((f) => !f.drawn).length
    const aroundBad = r.swaps.reduce((s, x) => s + x.bad, 0), around = r.swaps.reduce((s, x) => s + x.frames, 0)
    rows.push([r.quiet === 'default' ? 'default' : String(r.quiet), String(r.swaps.length), fmtStats(stats(r.swaps.map((s) => s.unseenMs)), 0),
      String(r.frames.length), String(bad), `${around} / ${aroundBad}`])
  }
  const lines = [`Netdata's dashboard, every tick (${opts.periodMs} ms) in a fresh view, ${opts.ticks} ticks, one display per quiet ` +
    `of the readiness rule, all at once, 1280x800; frames as often as a capture allows (~100 ms), swaps from /proc every 100 ms:`,
  table(rows, [11, 6, 34, 7, 10, 34])]
  const saved = runs.flatMap((r) => r.saved.map((f) => path.basename(f)))
  if (saved.length) lines.push(`Frames not drawn, and before the first drawn (saved): ${saved.join(', ')}`)
  for (const r of runs) if (r.problems.length) lines.push(`quiet ${r.quiet}: ${r.problems.slice(0, 3).join(' | ')}`)
  const dflt = runs.find((r) => r.quiet === 'default')
  const checks = dflt ? [['netdata ready: no frame around a swap that is not the dashboard drawn (default rule)',
    dflt.swaps.length > 0 && dflt.frames.length > 0 && dflt.swaps.every((s) => s.bad === 0), `${dflt.swaps.reduce((s, x) => s + x.bad, 0)} of ` +
    `${dflt.swaps.reduce((s, x) => s + x.frames, 0)} in ${dflt.swaps.length} swaps`]] : []
  return { lines, checks }
}

module.exports = { netdataReadyRun, netdataReadyReport }
