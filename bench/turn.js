// Several pages in turn: the real deck, the chart.js dashboard and a static page, one per tick, as our
// display shows them (the next page loaded unseen in a fresh view half a period ahead, covering the shown
// one at the tick). The tree's memory over the run, the time from each tick to the next page on screen,
// and every frame that is none of the three pages.
'use strict'

const { spawn } = require('node:child_process')
const fs = require('node:fs')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const deckContent = require('./deck_content.js')
const { CLIENTS, stop, renewals } = require('./lib/clients.js')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { log, progress, sleep } = require('./lib/util.js')
const { CLK_TCK, treeStats } = require('./lib/procfs.js')
const { Watch, lostTicks } = require('./lib/watch.js')
const { findWindow, geometry, capture, savePpm } = require('./lib/xvfb.js')

const PAGES = ['deck', 'dashboard', 'static']
// How far ahead of its tick the host loads the next page (PageTurn::lead): half a period, at most 15 s.
const lead = (periodMs) => Math.min(15000, periodMs / 2)

// The pages' colours: each one's ground, and what shows it drawn (the deck's white text, the dashboard's
// header and its chart's red fill, the static page's picture, which is none of its own two colours).
const C = { deck: [0x19, 0x19, 0x19], white: [255, 255, 255], dash: [0xf4, 0xf6, 0xf8], head: [0x1d, 0x35, 0x57],
  fill: [242, 218, 221], static: [0x22, 0x22, 0x33], text: [0xee, 0xee, 0xee] }
const near = (r, g, b, [R, G, B]) => Math.abs(r - R) + Math.abs(g - G) + Math.abs(b - B) < 20

// A whole frame (every 4th pixel each way, below the top tenth, inside a 2 % margin): which page it is
// drawn, or 'none' (the display page's grey, WebKit's white, a page half drawn, two pages at once).
function classifyFrame(raw, g) {
  const n = { deck: 0, white: 0, dash: 0, head: 0, fill: 0, static: 0, text: 0, all: 0 }
  for (let py = Math.floor(g.height * 0.1); py < g.height * 0.98; py += 4) {
    for (let px = Math.floor(g.width * 0.02); px < g.width * 0.98; px += 4) {
      const i = (py * g.width + px) * 3
      const r = raw[i], gg = raw[i + 1], b = raw[i + 2]
      n.all++
      for (const k of ['deck', 'white', 'dash', 'head', 'fill', 'static', 'text']) if (near(r, gg, b, C[k])) { n[k]++; break }
    }
  }
  const share = (k) => n[k] / n.all
  const grounds = ['deck', 'dash', 'static'].filter((k) => share(k) > 0.05)
  let page = 'none'
  if (grounds.length === 1) {
    // The deck: its ground and something on it (its slides fade and move, so no one colour of text).
    if (grounds[0] === 'deck' && share('deck') >= 0.4 && share('deck') <= 0.99) page = 'deck'
    if (grounds[0] === 'dash' && share('dash') >= 0.3 && share('fill') >= 0.01) page = 'dashboard'
    if (grounds[0] === 'static' && share('static') >= 0.3 && 1 - share('static') - share('text') >= 0.05) page = 'static'
  }
  return { page, n }
}

// One column of the window (read by vd_column_watch): the page whose ground covers most of it, or 'other'.
function classifyColumn(hex) {
  const n = { deck: 0, dash: 0, static: 0, all: 0 }
  for (let i = 0; i + 6 <= hex.length; i += 6) {
    const v = parseInt(hex.slice(i, i + 6), 16)
    const r = v >> 16, g = (v >> 8) & 255, b = v & 255
    n.all++
    for (const k of ['deck', 'dash', 'static']) if (near(r, g, b, C[k])) { n[k]++; break }
  }
  const best = ['deck', 'dash', 'static'].find((k) => n[k] >= 0.6 * n.all)
  return best === 'dash' ? 'dashboard' : best ?? 'other'
}

// The column watch: a column at 97 % of the window's width (right of the dashboard's chart and the
// static page's picture), from a tenth down to the bottom, every 4th pixel, read every 3 ms. Its times
// are CLOCK_MONOTONIC, as node's high-resolution clock; they are turned into performance.now()'s.
function watchColumn(env, g, binary) {
  const offset = Number(process.hrtime.bigint()) / 1e6 - performance.now()
  const x = g.x + Math.round(g.width * 0.97), y0 = g.y + Math.round(g.height * 0.1), h = Math.round(g.height * 0.88)
  const child = spawn(binary, [x, y0, h, 4, 3].map(String), { env: { ...process.env, DISPLAY: env.display }, stdio: ['ignore', 'pipe', 'inherit'] })
  const changes = []
  let rest = ''
  child.stdout.on('data', (d) => {
    const lines = (rest + d).split('\n')
    rest = lines.pop()
    for (const line of lines) {
      const [t, hex] = line.split(' ')
      const page = classifyColumn(hex ?? '')
      if (changes.at(-1)?.page !== page) changes.push({ t: Number(t) - offset, page })
    }
  })
  return { changes, stop: () => child.kill('SIGTERM') }
}

// `ticks` ticks every `periodMs` of the three pages in turn.
async function turnRun(env, opts) {
  const { ticks, periodMs, build, progressFile, frameDir, until = Infinity } = opts
  const n = env.nextRun()
  const runs = { deck: `t${n}d`, dashboard: `t${n}c`, static: `t${n}s` }
  const urls = [`${env.base}/deck/${runs.deck}/demo.html`, `${env.base}/dashboard/${runs.dashboard}`,
    `${env.base}/fresh/${runs.static}/index.html`]
  const child = CLIENTS.ours.start(env.display, env.base, null, periodMs, { url: urls.join(' ') })
  const w = new Watch(child.pid, { ours: true })
  const asked = () => requests(env, runs)
  const result = { periodMs, ticks, frames: [], bad: [], finished: false }
  fs.mkdirSync(frameDir, { recursive: true })
  let column = null, g = null, lastTell = performance.now(), shown = false
  const webStarts = new Set()
  const end = Math.min(w.t0 + (ticks + 3) * periodMs + 30000, until)
  try {
    while (performance.now() < end && child.exitCode === null && turns(asked(), periodMs).length < ticks + 1) {
      const started = performance.now()
      for (const p of treeStats(child.pid)) if (p.comm.startsWith('WebKitWebProces')) webStarts.add(p.start)
      if (!g) {
        const id = await findWindow(env.display)
        if (id) g = await geometry(env.display, id).catch(() => null)
        if (g) column = watchColumn(env, g, path.join(build, 'bench', 'vd_column_watch'))
      }
      if (g) {
        try {
          const raw = await capture(env.display, g)
          const { page, n: counts } = classifyFrame(raw, g)
          shown ||= page !== 'none'
          if (shown) {
            result.frames.push({ t: started, page })
            if (page === 'none' && result.bad.length < 20) {
              const file = path.join(frameDir, `turn-${result.bad.length}-${Math.round((started - w.t0) / 1000)}s.ppm`)
              savePpm(file, g, raw)
              result.bad.push({ t: started, file, counts })
            }
          }
        } catch (e) {
          log(`turn: a capture failed: ${e.message}`)
        }
      }
      if (performance.now() - lastTell >= 60000) {
        lastTell = performance.now()
        const s = w.samples.at(-1)
        const text = `turn at ${fmt((performance.now() - w.t0) / 60000)} min: ${turns(asked(), periodMs).length - 1} ticks, tree ` +
          `${fmt(s?.pss)} MiB, content ${fmt(s?.content)} MiB in ${s?.views} views, frames ${result.frames.length}, none of the ` +
          `pages ${result.frames.filter((f) => f.page === 'none').length}`
        log(text)
        if (progressFile) progress(progressFile, text)
      }
      await sleep(Math.max(0, 250 - (performance.now() - started)))
    }
    // The last page asked for has its tick a lead later.
    await sleep(lead(periodMs) + 1000)
    result.finished = turns(asked(), periodMs).length > ticks
    analyse(result, w, env, runs, column?.changes ?? [], child, [...webStarts].map(bootToNow).sort((a, b) => a - b))
  } finally {
    column?.stop()
    w.stop()
    await stop(child)
  }
  return result
}

// A process's start (clock ticks since boot, /proc/PID/stat) as a time of performance.now(); /proc/uptime
// has the same clock, to 10 ms.
function bootToNow(start) {
  const offset = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000 - performance.now()
  return (start * 1000) / CLK_TCK - offset
}

// Every GET of the three documents, with its page, in time order.
function requests(env, runs) {
  const gets = (run) => (deckContent.seen.get(run)?.docs ?? []).filter((d) => d.method === 'GET').map((d) => d.t)
  const all = [...gets(runs.deck).map((t) => ({ t, page: 'deck' })),
    ...(env.hits.get(`dashboard-${runs.dashboard}`) ?? []).map((t) => ({ t, page: 'dashboard' })),
    ...gets(runs.static).map((t) => ({ t, page: 'static' }))]
  return all.sort((a, b) => a.t - b.t)
}

// The turns: a page's first request and any more of the same page within 0.7 periods (a load
// revalidated) are one.
function turns(reqs, periodMs) {
  const out = []
  for (const r of reqs) if (!out.length || r.page !== out.at(-1).page || r.t - out.at(-1).t >= 0.7 * periodMs) out.push({ ...r })
  return out
}

// Was the page of turn k drawn (its own beacon) after its request and before its tick?
function readyBefore(env, runs, page, from, to) {
  if (page === 'dashboard') return (env.hits.get(`dashboard-drawn-${runs.dashboard}`) ?? []).some(([t, k]) => t > from && t <= to && k > 0)
  return (deckContent.seen.get(runs[page])?.ready ?? []).some((t) => t > from && t <= to)
}

function analyse(result, w, env, runs, changes, child, webStarts) {
  const P = result.periodMs
  const all = turns(requests(env, runs), P)
  // Turn 0 is the switch-on's load into the view shown; every later request is the next page loaded
  // ahead, its tick `lead` after it.
  result.turns = all.slice(1).map((r, i) => {
    // The fresh view's web process starts when the host's lead timer fires, before it asks for the
    // page: the earlier of the two marks, to the 10 ms of a process's start time.
    const spawned = webStarts.filter((t) => t <= r.t + 10 && t > r.t - 1500).at(-1)
    const tick = (spawned ?? r.t) + lead(P)
    const on = changes.find((c) => c.t >= r.t && c.page === r.page)
    const early = changes.find((c) => c.t >= r.t && c.t < tick && c.page === r.page)
    return { k: i + 1, page: r.page, asked: r.t, spawnedAhead: spawned === undefined ? NaN : r.t - spawned, tick,
      onScreen: on ? on.t - tick : NaN, fromRequest: on ? on.t - r.t - lead(P) : NaN, early: Boolean(early),
      ahead: readyBefore(env, runs, r.page, r.t, tick), order: r.page === PAGES[(i + 1) % 3] }
  })
  const ticksAt = result.turns.map((x) => x.tick)
  // How regular the estimated ticks are: their distance from a straight line through them.
  const k = ticksAt.map((_, i) => i), mk = k.reduce((a, b) => a + b, 0) / k.length, mt = ticksAt.reduce((a, b) => a + b, 0) / k.length
  const slope = k.reduce((s, x, i) => s + (x - mk) * (ticksAt[i] - mt), 0) / Math.max(1, k.reduce((s, x) => s + (x - mk) ** 2, 0))
  result.grid = { period: slope, residuals: ticksAt.map((t, i) => Math.abs(t - (mt + slope * (i - mk)))) }
  result.lost = lostTicks([all[0]?.t ?? 0, ...ticksAt], P)
  const t10 = result.turns[9]?.tick
  result.at10 = t10 ? w.mean(t10, t10 + P) : null
  result.highest = t10 ? w.max('pss', t10) : null
  // The same instant measure before it: the heaviest two pages up at once (one shown, the next loaded
  // ahead) come in the first round already, and a single period's mean holds whichever two its tick has.
  result.highestBefore = t10 ? w.max('pss', 0, t10) : null
  const last = w.samples.at(-1)
  result.last = last ? w.mean(last.t - P, last.t) : null
  result.contentHighest = t10 ? w.max('content', t10) : null
  // Each page shown, at its turn in the round from tick 10 and in the last round: which two pages are up
  // moves the tree more than time does, so growth shows only page by page.
  const n = result.turns.length
  result.byPage = PAGES.map((page) => {
    const at = (from, to) => result.turns.slice(from, to).find((x) => x.page === page)
    const first = at(9, 12), last = at(Math.max(0, n - 4), n - 1)
    return { page, first: first && w.mean(first.tick, first.tick + P), last: last && w.mean(last.tick, last.tick + P) }
  })
  result.views = Math.max(0, ...w.samples.map((s) => s.views))
  result.renewals = renewals(child.lines).length
  result.status = child.status()
  result.t0 = w.t0
  result.samples = w.samples.map((s) => ({ t: Math.round(s.t - w.t0), pss: +s.pss.toFixed(1), content: +s.content.toFixed(1), views: s.views }))
  result.requests = requests(env, runs).map((q) => ({ t: Math.round(q.t - w.t0), page: q.page }))
  result.notShownTold = child.lines.filter((l) => /could not be loaded/.test(l.text)).length
}

function turnReport(r) {
  const lines = [`Three pages in turn (the deck, the chart.js dashboard, a static page), a tick every ${r.periodMs} ms, ` +
    `${r.turns.length} of ${r.ticks} ticks${r.finished ? '' : ', not finished'}:`]
  const ahead = r.turns.filter((x) => x.ahead), late = r.turns.filter((x) => !x.ahead)
  const lat = (list) => stats(list.map((x) => x.onScreen))
  const p95 = (list) => {
    const v = list.map((x) => x.onScreen).filter(Number.isFinite).sort((a, b) => a - b)
    return v.length ? v[Math.min(v.length - 1, Math.floor(0.95 * v.length))] : NaN
  }
  const rows = [['figure', 'value']]
  rows.push(['tree PSS at tick 10 (mean over its period) (MiB)', fmt(r.at10?.pss)])
  rows.push(['tree PSS highest after tick 10 (MiB)', `${fmt(r.highest?.pss)} (${fmt(r.highest?.pss / r.at10?.pss, 2)} x, ` +
    `${fmt((r.highest?.t - r.t0) / 1000, 0)} s)`])
  rows.push(['tree PSS highest up to tick 10 (MiB)', `${fmt(r.highestBefore?.pss)} (${fmt((r.highestBefore?.t - r.t0) / 1000, 0)} s); ` +
    `after it ${fmt(r.highest?.pss / r.highestBefore?.pss, 2)} x`])
  rows.push(['tree PSS last (mean over the last period) (MiB)', `${fmt(r.last?.pss)} (${fmt(r.last?.pss / r.at10?.pss, 2)} x)`])
  rows.push(['tree PSS while each page shows, round of tick 10 / last (MiB)', r.byPage.map((b) =>
    `${b.page} ${fmt(b.first?.pss)} / ${fmt(b.last?.pss)}`).join(', ')])
  rows.push(['content processes at 10 / highest / last (MiB)', `${fmt(r.at10?.content, 0)} / ${fmt(r.contentHighest?.content, 0)} / ` +
    `${fmt(r.last?.content, 0)}; at most ${r.views} content views`])
  rows.push(['tick to the next page on screen, loaded ahead (ms)', `${fmtStats(lat(ahead), 0)}, 95th ${fmt(p95(ahead), 0)} (${ahead.length} ticks)`])
  rows.push(['the same, the tick taken as the request + the lead (ms)', fmtStats(stats(ahead.map((x) => x.fromRequest)), 0)])
  rows.push(["fresh view's web process started before its request (ms)", `${fmtStats(stats(r.turns.map((x) => x.spawnedAhead)), 0)} ` +
    `(${r.turns.filter((x) => Number.isFinite(x.spawnedAhead)).length} of ${r.turns.length} found)`])
  rows.push(['the same, not drawn by its tick (ms)', late.length ? `${fmtStats(lat(late), 0)} (${late.length} ticks)` : 'none'])
  rows.push(['ticks never seen on screen / on screen before the tick', `${r.turns.filter((x) => !Number.isFinite(x.onScreen)).length} / ` +
    `${r.turns.filter((x) => x.early).length}`])
  rows.push(['pages out of order / ticks lost (longest gap, ms)', `${r.turns.filter((x) => !x.order).length} / ${r.lost.lost} (${fmt(r.lost.longest, 0)})`])
  const res = stats(r.grid.residuals)
  rows.push(['estimated ticks from a regular grid (ms)', `median ${fmt(res.med, 0)}, max ${fmt(res.max, 0)} (period ${fmt(r.grid.period, 1)})`])
  const none = r.frames.filter((f) => f.page === 'none')
  const byPage = Object.fromEntries(['deck', 'dashboard', 'static'].map((p) => [p, r.frames.filter((f) => f.page === p).length]))
  rows.push(['frames every 250 ms: deck / dashboard / static / none', `${byPage.deck} / ${byPage.dashboard} / ${byPage.static} / ${none.length}`])
  rows.push(['renewals told / pages not loaded told / restarts', `${r.renewals} / ${r.notShownTold} / ${r.status?.restarts ?? '?'}`])
  lines.push(table(rows, [56, 60]))
  if (r.bad.length) {
    lines.push('Frames none of the pages (saved): ' + r.bad.map((b) => `${path.basename(b.file)} (deck ${b.counts.deck}, dash ${b.counts.dash}, ` +
      `static ${b.counts.static}, white ${b.counts.white} of ${b.counts.all})`).join('; '))
  }
  const worst = lat(ahead).max
  const checks = [
    ['turn: tree PSS highest within 1.5 x its size at tick 10', r.highest?.pss <= 1.5 * r.at10?.pss,
      `${fmt(r.highest?.pss / r.at10?.pss, 2)} x (${fmt(r.highest?.pss)} vs ${fmt(r.at10?.pss)} MiB)`],
    ['turn: tree PSS highest after tick 10 within 1.5 x the highest up to it', r.highest?.pss <= 1.5 * r.highestBefore?.pss,
      `${fmt(r.highest?.pss / r.highestBefore?.pss, 2)} x (${fmt(r.highest?.pss)} vs ${fmt(r.highestBefore?.pss)} MiB)`],
    ['turn: tick to the next page on screen under 100 ms, loaded ahead', ahead.length > 0 && worst < 100 &&
      ahead.every((x) => Number.isFinite(x.onScreen)), `max ${fmt(worst, 0)} ms, median ${fmt(lat(ahead).med, 0)} of ${ahead.length}`],
    ['turn: no frame that is none of the three pages', r.frames.length > 0 && none.length === 0, `${none.length} of ${r.frames.length}`],
  ]
  return { lines, checks }
}

module.exports = { turnRun, turnReport, classifyFrame, classifyColumn }
