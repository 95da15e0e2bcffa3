// A page that leaks on purpose, shown by our client for a long time: its renewals, the memory of its
// content processes against the memory budget, and what the window showed around every renewal.
'use strict'

const fs = require('node:fs')
const http = require('node:http')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const { CLIENTS, stop, renewals, failedRenewals } = require('./lib/clients.js')
const { fmt, table } = require('./lib/stats.js')
const { log, progress } = require('./lib/util.js')
const { Watch } = require('./lib/watch.js')
const { findWindow, geometry, capture, savePpm } = require('./lib/xvfb.js')

// The page's two colours; anything else in the window is not the page (the display page's grey, WebKit's
// white, a half-drawn frame).
const GROUND = [30, 90, 160]
const BOX = [240, 160, 32]
const GREY = [0xd2, 0xd6, 0xde]
const WHITE = [255, 255, 255]
const near = (r, g, b, [R, G, B]) => Math.abs(r - R) + Math.abs(g - G) + Math.abs(b - B) < 30

// Every second 2 MiB more in arrays it keeps and 500 detached elements; a box that moves in whole steps
// of 20 px (no blended edges) and stays inside the window's 800 px, so that a screenshot shows the page drawing.
function leakPage(run) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Leak</title><style>
html,body{margin:0;height:100%;overflow:hidden;background:rgb(${GROUND})}
#box{position:absolute;left:40px;top:40%;width:160px;height:160px;background:rgb(${BOX});
animation:move 4s steps(20) infinite alternate}
@keyframes move{from{transform:translateX(0)}to{transform:translateX(400px)}}
</style></head><body><div id="box"></div><script>
const kept = [], nodes = []
let n = 0
setInterval(() => {
  n++
  kept.push(new Uint8Array(2 << 20).fill((n % 250) + 1))
  for (let i = 0; i < 500; i++) {
    const d = document.createElement('div')
    d.textContent = 'kept ' + n + ' ' + i
    nodes.push(d)
  }
}, 1000)
fetch('/leakloaded/${run}', { cache: 'no-store' })
</script></body></html>`
}

function startServer() {
  const gets = new Map()
  const loaded = new Map()
  const server = http.createServer((req, res) => {
    const now = performance.now()
    const [, kind, run] = new URL(req.url, 'http://127.0.0.1').pathname.split('/')
    const push = (m) => {
      if (!m.has(run)) m.set(run, [])
      m.get(run).push(now)
    }
    if (kind === 'leak' && run) {
      if (req.method === 'GET') push(gets)
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' })
      res.end(req.method === 'HEAD' ? undefined : leakPage(run))
    } else if (kind === 'leakloaded' && run) {
      push(loaded)
      res.writeHead(204, { 'Cache-Control': 'no-store' })
      res.end()
    } else {
      res.writeHead(404)
      res.end()
    }
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, base: `http://127.0.0.1:${server.address().port}`, gets, loaded })))
}

// One capture of the window, its pixels sorted: below the window's top tenth (a menu bar, were one
// shown) and inside a margin, every 4th pixel each way.
async function frame(display, g) {
  const raw = await capture(display, g)
  const counts = { ground: 0, box: 0, grey: 0, white: 0, other: 0, all: 0 }
  for (let py = Math.floor(g.height * 0.1); py < g.height * 0.98; py += 4) {
    for (let px = Math.floor(g.width * 0.02); px < g.width * 0.98; px += 4) {
      const i = (py * g.width + px) * 3
      const r = raw[i], gg = raw[i + 1], b = raw[i + 2]
      counts.all++
      if (near(r, gg, b, GROUND)) counts.ground++
      else if (near(r, gg, b, BOX)) counts.box++
      else if (near(r, gg, b, GREY)) counts.grey++
      else if (near(r, gg, b, WHITE)) counts.white++
      else counts.other++
    }
  }
  // The page: its two colours only, and its box among them.
  counts.page = counts.ground + counts.box === counts.all && counts.box > 0
  return { raw, counts }
}

// The leaking page for `minutes`, ticks `periodMs` apart, default renewal rules. Frames are taken every
// 250 ms for the whole run; those from a second before a fresh view asks for the page to three seconds
// after its renewal is told are the ones around a renewal.
async function leakRun(env, opts) {
  const { minutes, periodMs, binary, progressFile, frameDir, until = Infinity, extraEnv = {} } = opts
  const srv = await startServer()
  const run = `l${env.nextRun()}`
  const child = CLIENTS.ours.start(env.display, srv.base, null, periodMs, { url: `${srv.base}/leak/${run}`, env: extraEnv, binary })
  const w = new Watch(child.pid, { ours: true })
  const frames = []
  const bad = []
  fs.mkdirSync(frameDir, { recursive: true })
  const result = { run, minutes, periodMs, finished: false, frames, bad }
  const end = Math.min(performance.now() + minutes * 60000, until)
  let id = null
  let g = null
  let lastTell = performance.now()
  let shown = false
  try {
    while (performance.now() < end && child.exitCode === null) {
      const started = performance.now()
      if (!id) {
        id = await findWindow(env.display)
        if (id) g = await geometry(env.display, id).catch(() => null)
      }
      if (g) {
        try {
          const { raw, counts } = await frame(env.display, g)
          shown ||= counts.page
          if (shown) {
            frames.push({ t: started, ...counts })
            if (!counts.page && bad.length < 20) {
              const file = path.join(frameDir, `leak-${bad.length}-${Math.round((started - w.t0) / 1000)}s.ppm`)
              savePpm(file, g, raw)
              bad.push({ t: started, file, counts })
            }
          }
        } catch (e) {
          log(`leak: a capture failed: ${e.message}`)
        }
      }
      if (performance.now() - lastTell >= 60000) {
        lastTell = performance.now()
        const s = w.samples.at(-1)
        const r = renewals(child.lines)
        const text = `leak ${run} at ${fmt((performance.now() - w.t0) / 60000)} min: tree ${fmt(s?.pss)} MiB, content ` +
          `${fmt(s?.content)} MiB in ${s?.views} views, highest content ${fmt(w.max('content')?.content)}, renewals ` +
          `${r.length} (${r.map((x) => `${fmt((x.t - w.t0) / 1000, 0)}s ${x.oldMiB}->${x.freshMiB}`).join(', ')}), ` +
          `frames ${frames.length}, not the page ${frames.filter((f) => !f.page).length}`
        log(text)
        if (progressFile) progress(progressFile, text)
      }
      await new Promise((r) => setTimeout(r, Math.max(0, 250 - (performance.now() - started))))
    }
    result.finished = performance.now() >= w.t0 + minutes * 60000 - 1000
    result.ranMinutes = (performance.now() - w.t0) / 60000
    result.status = child.status()
    result.failed = failedRenewals(child.lines).length
    result.restarts = result.status?.restarts ?? NaN
    analyse(result, w, child, srv.gets.get(run) ?? [])
  } finally {
    w.stop()
    await stop(child)
    srv.server.close()
  }
  return result
}

// Each renewal with the fresh view's request before it, the budget it tells and the fresh view's
// size, the content processes' highest PSS from the renewal before it up to its end, and the frames
// around it.
function analyse(result, w, child, gets) {
  const told = renewals(child.lines)
  const softs = told.map((r) => r.softMiB).filter(Number.isFinite)
  const typicalSoft = softs.length ? softs.sort((a, b) => a - b)[softs.length >> 1] : NaN
  let from = w.t0
  result.renewals = told.map((r) => {
    const asked = gets.filter((t) => t <= r.t).at(-1) ?? r.t
    const span = [asked - 1000, r.t + 3000]
    const around = result.frames.filter((f) => f.t >= span[0] && f.t <= span[1])
    const peak = w.max('content', from, r.t + 3000)
    const treePeak = w.max('pss', from, r.t + 3000)
    const soft = Number.isFinite(r.softMiB) ? r.softMiB : typicalSoft
    const bound = soft + r.freshMiB
    from = r.t + 3000
    return { at: (r.t - w.t0) / 1000, prepared: (r.t - asked) / 1000, why: r.why, oldMiB: r.oldMiB, freshMiB: r.freshMiB,
      soft, softTold: Number.isFinite(r.softMiB), peak: peak?.content ?? NaN, treePeak: treePeak?.pss ?? NaN,
      rest: treePeak ? treePeak.pss - treePeak.content : NaN, bound, frames: around.length,
      notPage: around.filter((f) => !f.page).length }
  })
  // After the last renewal, up to the end: bounded by the typical budget and fresh size.
  const freshSizes = told.map((r) => r.freshMiB).filter(Number.isFinite).sort((a, b) => a - b)
  const tail = w.max('content', from)
  result.tail = { peak: tail?.content ?? NaN, bound: typicalSoft + (freshSizes[freshSizes.length >> 1] ?? NaN) }
  result.treePeak = w.max('pss')?.pss ?? NaN
  result.contentPeak = w.max('content')?.content ?? NaN
  result.typicalSoft = typicalSoft
}

function leakReport(r, who = 'ours') {
  const lines = [`Leaking page, ${who} (2 MiB kept and 500 detached elements a second, an animated box), ticks every ` +
    `${r.periodMs / 60000} min, default rules, ${fmt(r.ranMinutes)} of ${r.minutes} min${r.finished ? '' : ', not finished'}:`]
  const rows = [['renewal at (s)', 'prepared (s)', 'why', 'old -> fresh (MiB)', 'budget', 'content peak', 'budget + fresh', 'frames around / not the page']]
  for (const x of r.renewals) {
    rows.push([fmt(x.at, 0), fmt(x.prepared, 1), x.why.replace(/ of \d+ MiB/, ''), `${x.oldMiB} -> ${x.freshMiB}`,
      `${fmt(x.soft, 0)}${x.softTold ? '' : ' (typical)'}`, fmt(x.peak, 0), fmt(x.bound, 0), `${x.frames} / ${x.notPage}`])
  }
  lines.push(table(rows, [15, 13, 36, 19, 16, 13, 13, 28]))
  const all = r.frames.length, notPage = r.frames.filter((f) => !f.page)
  const around = r.renewals.reduce((s, x) => s + x.frames, 0), aroundBad = r.renewals.reduce((s, x) => s + x.notPage, 0)
  lines.push(`Tree PSS highest ${fmt(r.treePeak)} MiB; content processes highest ${fmt(r.contentPeak)} MiB; after the last ` +
    `renewal ${fmt(r.tail.peak)} against ${fmt(r.tail.bound)}. Renewals that failed: ${r.failed}; status file: ` +
    `${r.status?.renewals ?? '?'} renewals, ${r.restarts} restarts, last ${r.status?.renewed ?? '-'}.`)
  lines.push(`Frames: ${all} taken every 250 ms once the page showed, ${around} of them around renewals; not the page: ` +
    `${notPage.length} in all, ${aroundBad} around renewals` +
    (r.bad.length ? ` (saved: ${r.bad.map((b) => `${path.basename(b.file)} grey ${b.counts.grey} white ${b.counts.white} other ${b.counts.other} of ${b.counts.all}`).join('; ')})` : ''))
  const over = r.renewals.filter((x) => !(x.peak < x.bound))
  const tailOk = !(r.tail.peak >= r.tail.bound)
  const checks = [
    ['leak: content PSS below budget + one fresh view, each renewal', r.renewals.length > 0 && !over.length && tailOk,
      over.length ? `${over.length} of ${r.renewals.length} over (worst ${fmt(Math.max(...over.map((x) => x.peak - x.bound)), 0)} MiB)`
        : `${r.renewals.length} renewals, worst ${fmt(Math.max(...r.renewals.map((x) => x.peak - x.bound)), 0)} MiB to the bound`],
    ['leak: no frame around a renewal that is not the page', around > 0 && aroundBad === 0, `${aroundBad} of ${around}`],
    ['leak: no frame at all that is not the page', all > 0 && notPage.length === 0, `${notPage.length} of ${all}`],
  ]
  return { lines, checks }
}

module.exports = { leakRun, leakReport }
