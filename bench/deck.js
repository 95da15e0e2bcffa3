// Real content over many reloads, and the web context's cache models over reloads of a static-file page:
// the runs and their tables. The routes are deck_content.js's.
'use strict'

const { performance } = require('node:perf_hooks')
const { CLIENTS, stop, renewals, failedRenewals } = require('./lib/clients.js')
const { processPss, treeMemory, treePssMiB } = require('./lib/procfs.js')
const { stats, fmt, table } = require('./lib/stats.js')
const { log, waitFor, progress } = require('./lib/util.js')
const { Watch, ticks, lostTicks } = require('./lib/watch.js')
const { record } = require('./deck_content.js')

// A client of the bench showing `url`, reloaded every `periodMs` where it reloads.
const startAt = (env, name, url, periodMs, variant = {}) => CLIENTS[name].start(env.display, env.base, null, periodMs, { ...variant, url })

// One client showing the deck, reloaded every `periodMs`, until `reloads` ticks (the display page's
// reloads as the server sees them; a renewal's second request is not one): the tree's PSS at the 10th
// and at the last tick (means over the period after the 10th and the one before the last), its highest on the way (sampled every second, so that renewals' peaks show),
// the renewals our client told, the CPU per tick, the ticks lost, and how many loads came to the
// deck's ready event. Progress goes to `opts.progressFile` every minute, so a run cut short at
// `opts.until` (a time of performance.now()) still tells its figures.
async function deckRun(env, name, opts) {
  const { reloads, periodMs, label = name, extraEnv = {}, binary, progressFile, until = Infinity } = opts
  const run = `d${env.nextRun()}`
  const rec = record(run)
  const address = name === 'ours' ? `${env.base}/deck/${run}/demo.html` : `${env.base}/deckframe/${run}?ms=${periodMs}`
  const ours = name === 'ours'
  const child = startAt(env, name, address, periodMs, ours ? { env: extraEnv, binary } : {})
  const w = new Watch(child.pid, { ours: Boolean(ours) })
  const tickTimes = () => ticks(rec.docs.map((d) => d.t), periodMs)
  const count = () => tickTimes().length
  const result = { label, name, pss10: NaN, pssN: NaN, count: 0, ready: 0, finished: false, renewals: [], series: [] }
  const figures = () => {
    const t = tickTimes()
    const n = Math.min(t.length, reloads)
    // Sizes over the period after the 10th tick and over the one before the last.
    const s10 = t.length > 10 ? w.mean(t[9], t[10]) : w.at(t[9])
    const sN = n > 11 ? w.mean(t[n - 2], t[n - 1]) : w.now()
    const cpu10 = w.at(t[9])?.cpuMs, cpuN = n > 11 ? w.at(t[n - 1]).cpuMs : w.now()?.cpuMs
    const peak = w.max('pss', t[9] ?? 0)
    const r = ours ? renewals(child.lines) : []
    const cpuPerTick = n > 11 ? (cpuN - cpu10) / (n - 1 - 9) : NaN
    return { n, s10, sN, peak, r, cpuPerTick }
  }
  const tell = (what) => {
    const f = figures()
    const text = `${label} ${run} ${what}: tick ${f.n}/${reloads}, PSS ${fmt(f.sN?.pss)} MiB (content ${fmt(f.sN?.content)}), ` +
      `at 10 ${fmt(f.s10?.pss)}, highest ${fmt(f.peak?.pss)} at ${fmt((f.peak?.t - w.t0) / 1000, 0)} s, ` +
      `renewals ${f.r.length}, CPU ${fmt(f.cpuPerTick, 0)} ms/tick, ready ${rec.ready.length}`
    log(text)
    if (progressFile) progress(progressFile, text)
  }
  if (await waitFor(() => count() >= 10, 90000)) {
    const t10 = tickTimes()[9]
    let lastTell = performance.now()
    while (count() < reloads && performance.now() < until && child.exitCode === null) {
      await new Promise((r) => setTimeout(r, 1000))
      if (performance.now() - lastTell >= 60000) {
        lastTell = performance.now()
        tell('on the way')
        const s = w.samples.at(-1)
        if (s) result.series.push([count(), Math.round(s.pss)])
      }
      // A client that stopped asking is given three periods per tick, as before, then the run ends.
      const last = rec.docs.at(-1)?.t ?? t10
      if (performance.now() - last > Math.max(120000, 30 * periodMs)) break
    }
    const f = figures()
    result.finished = f.n >= reloads
    result.count = f.n
    const t = tickTimes().slice(0, f.n)
    const last = t[f.n - 1]
    result.pss10 = f.s10.pss
    result.content10 = f.s10.content
    result.pssN = f.sN.pss
    result.contentN = f.sN.content
    result.peak = f.peak.pss
    result.peakAt = (f.peak.t - t10) / 1000
    result.peakContent = w.max('content', t10).content
    const after = w.samples.filter((x) => x.t >= t10)
    result.meanPss = after.reduce((sum, x) => sum + x.pss, 0) / after.length
    result.perProcessN = processPss(child.pid)
    result.cpuPerTick = f.cpuPerTick
    result.ready = rec.ready.filter((x) => x <= last + periodMs).length
    result.span = last - rec.docs[0].t
    result.docs = rec.docs.filter((d) => d.t <= last + periodMs).length
    Object.assign(result, lostTicks(t, periodMs))
    result.renewals = f.r.map((x) => ({ ...x, at: (x.t - t10) / 1000 }))
    result.failed = ours ? failedRenewals(child.lines).length : 0
    result.status = ours ? child.status() : null
    result.minutes = (performance.now() - w.t0) / 60000
    tell(result.finished ? 'done' : 'stopped before the end')
  }
  w.stop()
  await stop(child)
  return result
}

// One client over `ticks` reloads of the static-file page, shown top-level: what reached the server per
// tick.
async function freshRun(env, label, name, variant, { ticks, periodMs }) {
  const run = `f${env.nextRun()}`
  const rec = record(run)
  const child = startAt(env, name, `${env.base}/fresh/${run}/index.html`, periodMs, variant)
  const result = { ticks: 0 }
  if (await waitFor(() => rec.ready.length >= 2, 60000)) {
    // The first loads fill the cache; what counts is what the server saw between the end of one
    // load and the end of the load `ticks` later.
    const k = rec.ready.length
    await waitFor(() => rec.ready.length >= k + ticks, ticks * periodMs * 3 + 30000)
    result.pss = treePssMiB(child.pid)
    const t0 = rec.ready[k - 1], t1 = rec.ready[Math.min(k + ticks, rec.ready.length) - 1]
    const inside = (t) => t > t0 && t <= t1
    const loads = rec.ready.filter(inside).length
    const docs = rec.docs.filter((d) => inside(d.t) && d.method === 'GET')
    const all = rec.all.filter((r) => inside(r.t))
    result.ticks = loads
    result.docAsked = docs.length / loads
    result.doc304 = docs.filter((d) => d.status === 304).length / loads
    result.all304 = all.filter((r) => r.status === 304).length / loads
    result.requests = all.length / loads
    result.kiB = all.reduce((s, r) => s + r.bytes, 0) / 1024 / loads
    result.loadMs = stats(rec.loadMs.slice(k, k + loads))
    result.unasked = Math.max(0, loads - docs.length)
  }
  await stop(child)
  log(`${label} ${run} fresh: ${JSON.stringify(result)}`)
  return result
}

// One client showing the deck top-level, reloaded every `periodMs`, until `loads` requests of it: the
// tree's PSS (and per process) at the `early`-th and at the last, and the loads that came to ready. For
// ours also its renewals, which replace a content view that outgrew its soft limit.
async function deckMemoryRun(env, label, name, variant, { loads, early, periodMs }) {
  const run = `m${env.nextRun()}`
  const rec = record(run)
  const child = startAt(env, name, `${env.base}/deck/${run}/demo.html`, periodMs, variant)
  const count = () => rec.docs.length
  const result = { pssEarly: NaN, pssN: NaN, ussEarly: NaN, ussN: NaN, count: 0, ready: 0 }
  if (await waitFor(() => count() >= early, 60000)) {
    const start = treeMemory(child.pid, name)
    Object.assign(result, { pssEarly: start.pss, ussEarly: start.uss, rolesEarly: start.roles })
    result.series = []
    for (let n = 50; n < loads; n += 50) {
      if (!(await waitFor(() => count() >= n, 50 * periodMs * 3 + 30000))) break
      result.series.push([n, Math.round(treePssMiB(child.pid))])
    }
    await waitFor(() => count() >= loads, loads * periodMs * 3 + 30000)
    const end = treeMemory(child.pid, name)
    Object.assign(result, { pssN: end.pss, ussN: end.uss, rolesN: end.roles })
    result.status = child.status?.()
    result.count = Math.min(count(), loads)
    const last = rec.docs[result.count - 1].t
    result.ready = rec.ready.filter((t) => t <= last).length
    result.span = last - rec.docs[0].t
  }
  await stop(child)
  const roles = (r) => Object.entries(r ?? {}).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')
  log(`${label} ${run} deck memory: ${result.count} loads, ${result.ready} ready, PSS@${early} ${fmt(result.pssEarly)} MiB ` +
    `(${roles(result.rolesEarly)}), PSS@${loads} ${fmt(result.pssN)} MiB (${roles(result.rolesN)}), USS ` +
    `${fmt(result.ussEarly)} -> ${fmt(result.ussN)} MiB; on the way ` +
    `${JSON.stringify(result.series)}; renewals ${result.status?.renewals ?? '-'}`)
  return result
}

// The deck runs side by side, one column each: memory at the 10th tick, at its highest and at the last,
// the renewals, CPU per tick and the ticks. The targets are the caller's (weeks.js).
function deckReport(runs, { reloads, periodMs, title }) {
  const growth = (r) => (100 * (r.pssN - r.pss10)) / r.pss10
  const rows = [['real deck (reveal.js demo)', ...runs.map((r) => r.label)]]
  const row = (what, f) => rows.push([what, ...runs.map((r) => (r.count ? f(r) : 'n/a'))])
  row('ticks reached (of the run\'s)', (r) => `${r.count} / ${reloads}${r.finished ? '' : ', not finished'}`)
  row('tree PSS, period after tick 10 (MiB)', (r) => fmt(r.pss10))
  row('tree PSS, highest after it (MiB)', (r) => `${fmt(r.peak)} (${fmt(r.peak / r.pss10, 2)} x, ${fmt(r.peakAt, 0)} s)`)
  row('tree PSS, period before the last (MiB)', (r) => fmt(r.pssN))
  row('tree PSS, mean after the 10th (MiB)', (r) => fmt(r.meanPss))
  row('growth 10 -> last (%)', (r) => fmt(growth(r)))
  row('content processes at 10 / highest / last', (r) => (r.name === 'ours'
    ? `${fmt(r.content10, 0)} / ${fmt(r.peakContent, 0)} / ${fmt(r.contentN, 0)}` : '-'))
  row('renewals (told / status file / failed)', (r) => (r.name === 'ours'
    ? `${r.renewals.length} / ${r.status?.renewals ?? '?'} / ${r.failed}` : '-'))
  row('CPU of the tree per tick (ms)', (r) => fmt(r.cpuPerTick, 0))
  row('ticks lost / longest gap (ms)', (r) => `${r.lost} / ${fmt(r.longest, 0)}`)
  row('loads at ready / requests of the deck', (r) => `${r.ready} / ${r.docs}`)
  row('minutes', (r) => fmt(r.minutes))
  const lines = [title ?? `Real deck, reloaded every ${periodMs} ms, autoSlide 1 s, loop:`, table(rows, [42, ...runs.map(() => 30)])]
  for (const r of runs) {
    if (r.name !== 'ours' || !r.renewals.length) continue
    const list = r.renewals
    const show = list.length <= 30 ? list : [...list.slice(0, 12), null, ...list.slice(-6)]
    lines.push(`Renewals of ${r.label} (s after the 10th tick: why, old -> fresh MiB)${list.length > 30 ? `, ${list.length} in all` : ''}:`)
    for (const x of show) {
      lines.push(x ? `  ${fmt(x.at, 0).padStart(6)} s  ${x.why}: ${fmt(x.oldMiB, 0)} -> ${fmt(x.freshMiB, 0)}` : '  ...')
    }
    const fresh = stats(list.map((x) => x.freshMiB))
    lines.push(`  fresh view's web process: ${fmt(fresh.min, 0)} / ${fmt(fresh.med, 0)} / ${fmt(fresh.max, 0)} MiB (min / median / max)`)
  }
  return { lines, checks: [] }
}

function freshReport(fresh, { ticks, periodMs }, memory, { loads, early, periodMs: deckMs }) {
  const growth = (m) => (100 * (m.pssN - m.pssEarly)) / m.pssEarly
  // Private pages do not move with what other programs map, but a fork inside the tree (seen in a web
  // process, its heap briefly shared dirty) halves them for a moment; PSS summed over the tree does not
  // move with it, so PSS decides.
  const ussGrowth = (m) => (100 * (m.ussN - m.ussEarly)) / m.ussEarly
  const rows = [['cache model (client)', 'doc asked/tick', 'doc 304', 'unasked', 'requests/tick', 'all 304', 'KiB/tick',
    'load ms min/med/max', 'PSS MiB']]
  for (const [label, r] of Object.entries(fresh)) {
    rows.push([label, fmt(r.docAsked, 2), fmt(r.doc304, 2), String(r.unasked ?? 'n/a'), fmt(r.requests, 2),
      fmt(r.all304, 2), fmt(r.kiB, 1),
      r.loadMs ? `${fmt(r.loadMs.min, 0)} / ${fmt(r.loadMs.med, 0)} / ${fmt(r.loadMs.max, 0)}` : 'n/a', fmt(r.pss)])
  }
  const mrows = [['cache model (client)', `PSS@${early} MiB`, `PSS@${loads} MiB`, 'growth %', `USS@${early} -> @${loads}`,
    'USS growth %', 'web process MiB', 'ready / loads', 'minutes', 'renewals']]
  for (const [label, m] of Object.entries(memory)) {
    const web = (r) => fmt(r?.web)
    mrows.push([label, fmt(m.pssEarly), fmt(m.pssN), fmt(growth(m)), `${fmt(m.ussEarly)} -> ${fmt(m.ussN)}`,
      fmt(ussGrowth(m)), `${web(m.rolesEarly)} -> ${web(m.rolesN)}`, `${m.ready} / ${m.count}`, fmt(m.span / 60000),
      String(m.status?.renewals ?? '-')])
  }
  // Fresh: no load without its document asked of the server. Of those, the one that grows least.
  const fresh_ = (r) => r.ticks > 0 && r.unasked === 0
  const model = (label) => label.replace(/^floor, /, '')
  const models = Object.keys(fresh).filter((label) => label.startsWith('floor'))
  const freshModels = models.filter((label) => fresh_(fresh[label]))
  const least = freshModels.filter((label) => Number.isFinite(growth(memory[label] ?? {})))
    .sort((a, b) => growth(memory[a]) - growth(memory[b]))[0]
  const checks = Object.entries(fresh).filter(([label]) => label.startsWith('ours')).map(([label, r]) =>
    [`${label}: the document asked at every tick`, fresh_(r), `${r.unasked} of ${r.ticks} loads unasked`])
  return {
    lines: [`Cache models on a static-file page (Last-Modified, no Cache-Control; document, css, js, 1024x1024 png), ` +
      `top-level, ${ticks} loads after the first, every ${periodMs} ms:`, table(rows, [40, 15, 8, 8, 14, 8, 9, 20, 8]), '(per tick: the document asked, of it answered 304; unasked: loads ' +
        'with no request for the document; all 304: requests of the tick answered 304)', '',
      `The real deck top-level under each cache model, reloaded every ${deckMs} ms, all clients at once (web process: ` +
      `the content's, the floor's, Chromium's renderers):`, table(mrows, [40, 11, 12, 9, 17, 13, 17, 14, 8, 8]), '',
      `Fresh at every tick (the floor): ${freshModels.map(model).join(', ') || 'none'}; of them the least deck growth ` +
      `(the tree's PSS): ${least ? `${model(least)} (${fmt(growth(memory[least]))} %)` : 'n/a'}.`],
    checks,
  }
}

module.exports = { deckRun, freshRun, deckMemoryRun, deckReport, freshReport }
