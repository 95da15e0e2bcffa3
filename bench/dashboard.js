// The animated dashboard: a chart.js line chart that takes a new point every 500 ms, and a clock.
// Our client shows it as its configured address (top-level in its content view, with a period far
// beyond the window); Chromium kiosk opens it top-level too. CPU of the whole process tree over a window
// after a settle, interleaved runs, and the split per process.
'use strict'

const fs = require('node:fs')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const { CLIENTS, stop } = require('./lib/clients.js')
const { CLK_TCK, tree, treeTicks, treePssMiB, role } = require('./lib/procfs.js')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { sleep, log, waitFor } = require('./lib/util.js')

const CHART_JS = path.join(__dirname, 'node_modules', 'chart.js', 'dist', 'chart.umd.js')

// The chart has a fixed size, so that both clients draw the same pixels whatever their window's size.
const DASHBOARD = `<!doctype html><html><head><meta charset="utf-8"><title>Dashboard</title>
<style>body{margin:0;font-family:sans-serif;background:#f4f6f8;color:#222}
header{display:flex;justify-content:space-between;align-items:baseline;padding:12px 20px;background:#1d3557;color:#fff}
#clock{font-size:28px;font-variant-numeric:tabular-nums}.chart{width:720px;height:360px;margin:20px}</style>
<script src="/dashboard-chart.js"></script></head><body>
<header><h1 style="margin:0;font-size:22px">Line load</h1><div id="clock"></div></header>
<div class="chart"><canvas id="chart" width="720" height="360"></canvas></div>
<script>
const clock = document.getElementById('clock')
const tickClock = () => { clock.textContent = new Date().toLocaleTimeString() }
tickClock(); setInterval(tickClock, 1000)
const points = 40
let t = 0
const value = () => 50 + 30 * Math.sin(t / 6) + 10 * Math.sin(t * 1.7)
let drawn = 0
const labels = [], a = [], b = []
for (; t < points; t++) { labels.push(String(t)); a.push(value()); b.push(100 - value()) }
const chart = new Chart(document.getElementById('chart'), {
  type: 'line',
  data: { labels, datasets: [
    { label: 'inbound', data: a, borderColor: '#e63946', backgroundColor: 'rgba(230,57,70,0.15)', fill: true, tension: 0.3 },
    { label: 'outbound', data: b, borderColor: '#457b9d', tension: 0.3 },
  ] },
  options: { responsive: false, scales: { y: { min: 0, max: 100 } }, animation: { onProgress: () => { drawn++ } } },
})
// How many frames of the chart's animation were drawn, told to the server every second: a client that
// spends less by drawing fewer frames shows it.
const run = location.pathname.split('/')[2]
setInterval(() => { fetch('/dashboard-drawn/' + run + '?n=' + drawn, { cache: 'no-store' }).catch(() => {}) }, 1000)
setInterval(() => {
  labels.push(String(t)); labels.shift()
  a.push(value()); a.shift()
  b.push(100 - value()); b.shift()
  t++
  chart.update()
}, 500)
</script></body></html>`

let chartSource = null

// Answers the dashboard's requests on the driver's server; false when the request is not one of them.
function serve(req, res, url, hits) {
  const [, kind, run] = url.pathname.split('/')
  const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }
  if (kind === 'dashboard-chart.js') {
    chartSource ??= fs.readFileSync(CHART_JS)
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-store' })
    res.end(chartSource)
  } else if (kind === 'dashboard' && run) {
    const key = `dashboard-${run}`
    if (!hits.has(key)) hits.set(key, [])
    hits.get(key).push(performance.now())
    res.writeHead(200, headers)
    res.end(DASHBOARD)
  } else if (kind === 'dashboard-drawn' && run) {
    const key = `dashboard-drawn-${run}`
    if (!hits.has(key)) hits.set(key, [])
    hits.get(key).push([performance.now(), Number(url.searchParams.get('n'))])
    res.writeHead(204, { 'Cache-Control': 'no-store' })
    res.end()
  } else {
    return false
  }
  return true
}

// One run: wait for the dashboard's request, settle, then CPU over the window by role.
async function dashboardRun(env, label, name, variant, settleMs, windowMs) {
  const run = `d${env.nextRun()}`
  const url = `${env.base}/dashboard/${run}`
  const child = CLIENTS[name].start(env.display, env.base, run, null, { ...variant, url })
  const result = { total: NaN, split: {}, pss: NaN, fps: NaN }
  if (await waitFor(() => env.hits.has(`dashboard-${run}`), 60000)) {
    await sleep(settleMs)
    const roles = new Map(tree(child.pid).map((pid) => [pid, role(pid, child.pid, name)]))
    const a = treeTicks(child.pid)
    const t0 = performance.now()
    await sleep(windowMs)
    const b = treeTicks(child.pid)
    const t1 = performance.now()
    const elapsed = (t1 - t0) / 1000
    const drawn = (env.hits.get(`dashboard-drawn-${run}`) ?? []).filter(([t]) => t >= t0 && t <= t1)
    if (drawn.length > 1) {
      const [first, last] = [drawn[0], drawn[drawn.length - 1]]
      result.fps = (1000 * (last[1] - first[1])) / (last[0] - first[0])
    }
    let total = 0
    for (const [pid, ticks] of b) {
      if (!a.has(pid)) continue
      const pct = (100 * (ticks - a.get(pid))) / CLK_TCK / elapsed
      const r = roles.get(pid) ?? 'other'
      result.split[r] = (result.split[r] ?? 0) + pct
      total += pct
    }
    result.total = total
    result.pss = treePssMiB(child.pid)
  }
  await stop(child)
  const parts = Object.entries(result.split).map(([r, v]) => `${r} ${v.toFixed(1)}`).join(', ')
  log(`dashboard ${label} ${run}: CPU ${result.total.toFixed(1)} % (${parts}), PSS ${result.pss.toFixed(1)} MiB, ${result.fps.toFixed(1)} chart frames/s`)
  return result
}

// The rendering modes on a box without a GPU, shown with the floor (which takes them as arguments).
const MODES = {
  'floor: acceleration never, GSK cairo': ['floor', {}],
  'floor: acceleration always, GSK cairo': ['floor', { args: ['--hardware-acceleration=always'],
    env: { GSK_RENDERER: 'cairo' } }],
  'floor: acceleration always, GSK gl': ['floor', { args: ['--hardware-acceleration=always'],
    env: { GSK_RENDERER: 'gl' } }],
  'floor: acceleration never, GSK gl': ['floor', { env: { GSK_RENDERER: 'gl' } }],
  // What our client's host does for itself (frame_memory.cpp), here for the floor's whole tree.
  'floor: never, cairo, freed frames kept on the heap': ['floor', { env: { GLIBC_TUNABLES:
    'glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864' } }],
}

async function runDashboard(env, { runs, settleMs, windowMs, modes }) {
  const clients = { ours: ['ours', {}], chromium: ['chromium', {}], ...(modes ? MODES : {}) }
  const results = Object.fromEntries(Object.keys(clients).map((label) => [label, []]))
  for (let i = 0; i < runs; i++) {
    for (const [label, [name, variant]] of Object.entries(clients)) {
      results[label].push(await dashboardRun(env, label, name, variant, settleMs, windowMs))
    }
  }
  return { results, runs, settleMs, windowMs }
}

// The table rows and the target, in the driver's formats.
function reportDashboard({ results, runs, settleMs, windowMs }) {
  const lines = [`Animated dashboard (chart.js line chart updated every 500 ms and a clock; ${runs} interleaved runs, ` +
    `CPU over ${windowMs} ms after a settle of ${settleMs} ms, % of one core):`]
  const o = stats(results.ours.map((r) => r.total))
  const c = stats(results.chromium.map((r) => r.total))
  const rows = [['figure', 'ours', 'Chromium kiosk', 'ours/Chromium']]
  rows.push(['CPU of tree (%)', fmtStats(o, 1), fmtStats(c, 1), fmt(o.med / c.med, 2)])
  const roles = new Set([...results.ours, ...results.chromium].flatMap((r) => Object.keys(r.split)))
  const names = { host: 'host', page: "display page's web", web: 'web', network: 'network', gpu: 'gpu', utility: 'utility',
    other: 'other' }
  for (const [r, label] of Object.entries(names)) {
    if (!roles.has(r)) continue
    const part = (rs) => stats(rs.map((x) => (Number.isFinite(x.total) ? x.split[r] ?? 0 : NaN)))
    rows.push([`  ${label} process (%)`, fmtStats(part(results.ours), 1), fmtStats(part(results.chromium), 1), ''])
  }
  rows.push(['chart frames drawn per second', fmtStats(stats(results.ours.map((r) => r.fps)), 1),
    fmtStats(stats(results.chromium.map((r) => r.fps)), 1), ''])
  // CPU time of the tree per drawn frame: a client held back to fewer frames spends less per second.
  const perFrame = (rs) => stats(rs.map((r) => (10 * r.total) / r.fps))
  const po = perFrame(results.ours), pc = perFrame(results.chromium)
  rows.push(['CPU per chart frame (ms)', fmtStats(po, 1), fmtStats(pc, 1), fmt(po.med / pc.med, 2)])
  rows.push(['PSS of tree at the end (MiB)', fmtStats(stats(results.ours.map((r) => r.pss)), 1),
    fmtStats(stats(results.chromium.map((r) => r.pss)), 1), ''])
  lines.push(table(rows, [34, 24, 24, 13]))
  lines.push('(host: our UI process, Chromium\'s browser process; web: the content view\'s WebKitWebProcess, Chromium\'s ' +
    'renderers; display page\'s web: the WebKitWebProcess of our display page)')
  lines.push('')
  const modes = Object.keys(results).filter((label) => label.startsWith('floor'))
  if (modes.length) {
    const mrows = [['rendering mode (the floor showing the dashboard)', 'CPU of tree (%)', 'host (%)', 'web (%)', 'frames/s',
      'ms/frame', 'PSS (MiB)']]
    for (const label of modes) {
      const rs = results[label]
      const part = (r) => stats(rs.map((x) => (Number.isFinite(x.total) ? x.split[r] ?? 0 : NaN)))
      mrows.push([label, fmtStats(stats(rs.map((x) => x.total)), 1), fmt(part('host').med), fmt(part('web').med),
        fmt(stats(rs.map((x) => x.fps)).med), fmt(perFrame(rs).med), fmt(stats(rs.map((x) => x.pss)).med)])
    }
    lines.push(table(mrows, [48, 22, 9, 9, 9, 9, 10]))
    lines.push('')
  }
  const ratio = o.med / c.med
  return { lines, checks: [['dashboard CPU <= 0.8 x Chromium', ratio <= 0.8, `${fmt(ratio, 2)} x (${fmt(o.med)} vs ${fmt(c.med)} %)`]] }
}

module.exports = { serve, dashboardRun, runDashboard, reportDashboard }
