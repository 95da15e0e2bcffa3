// Left alone for weeks: the content view's renewal on the real deck, a fresh view at every tick, a page
// that leaks on purpose, the content's pressure thresholds, and the long soak. The driver owns Xvfb,
// the loopback server (the deck's routes) and the table; this module makes the runs and their targets.
// With a second build, its display runs beside ours in the deck, leak and soak parts.
'use strict'

const path = require('node:path')
const { performance } = require('node:perf_hooks')
const compare = require('./compare.js')
const deck = require('./deck.js')
const leak = require('./leak.js')
const { removeDirs } = require('./lib/clients.js')
const { fmt } = require('./lib/stats.js')
const { startXvfb } = require('./lib/xvfb.js')

const PARTS = ['deckRenew', 'deckFresh', 'leak', 'relief', 'soak']

// HH:MM (UTC) today as a time of performance.now(); none given, no end.
function untilTime(hhmm) {
  if (!hhmm) return Infinity
  const [h, m] = hhmm.split(':').map(Number)
  const at = new Date()
  at.setUTCHours(h, m, 0, 0)
  return performance.now() + (at.getTime() - Date.now())
}

// The pairs of pressure thresholds compared (VELLMARK_CONTENT_RELIEF_MIB): the constants, WebKit's own
// (a third and a half of the ceiling) and one more pair.
function reliefVariants(list) {
  return list.split(';').filter(Boolean).map((v) => {
    if (v === 'ours') return { label: 'ours, constants', env: {} }
    if (v === 'webkit') return { label: 'WebKit defaults (1/3, 1/2)', env: { VELLMARK_CONTENT_RELIEF_MIB: 'webkit' } }
    return { label: `relief ${v} MiB`, env: { VELLMARK_CONTENT_RELIEF_MIB: v } }
  })
}

async function run(env, o) {
  const has = (p) => o.parts.has(p)
  const progressFile = (name) => path.join(o.build, `weeks-${name}-progress.txt`)
  const until = untilTime(o.until)
  const out = []
  try {
    if (has('deckRenew') || has('deckFresh')) out.push(await deckParts(env, { ...o, progressFile, until, has }))
    if (has('leak')) out.push(await leakPart(env, { ...o, progressFile, until }))
    if (has('relief')) out.push(await reliefPart(env, { ...o, progressFile, until }))
    if (has('soak')) out.push(await soakPart(env, { ...o, progressFile, until }))
  } finally {
    removeDirs()
  }
  return out
}

// The leaking page; with a second build, its display on an Xvfb of its own at the same time (the frames
// are of the one window on each screen).
async function leakPart(env, o) {
  const opts = (suffix, binary) => ({ minutes: o.leakMinutes, periodMs: o.leakMs, binary, until: o.until,
    progressFile: o.progressFile(`leak${suffix}`), frameDir: path.join(o.build, `weeks-frames${suffix}`) })
  if (!o.compare) return leak.leakReport(await leak.leakRun(env, opts('')))
  const second = await startXvfb()
  try {
    const [a, b] = await Promise.all([leak.leakRun(env, opts('')),
      leak.leakRun({ ...env, display: second.display }, opts('-second', o.compare.binary))])
    const ra = leak.leakReport(a, 'ours'), rb = leak.leakReport(b, 'second build')
    return { lines: [...ra.lines, '', ...rb.lines, '', ...compare.leakLines(a, b, o)], checks: [...ra.checks,
      ...rb.checks.map(([what, ok, detail]) => [`second build: ${what}`, ok, detail])] }
  } finally {
    second.stop()
  }
}

async function soakPart(env, o) {
  const opts = { reloads: o.soakReloads, periodMs: o.soakMs, until: o.until, progressFile: o.progressFile('soak'), label: 'ours, default rules' }
  const [r, b] = await Promise.all([deck.deckRun(env, 'ours', opts), ...(o.compare ? [deck.deckRun(env, 'ours', { ...opts,
    binary: o.compare.binary, label: 'second build, default rules', progressFile: o.progressFile('soak-second') })] : [])])
  const rep = deck.deckReport(b ? [r, b] : [r], { ...opts, title: `Soak: the deck ${o.soakReloads} times, every ${o.soakMs} ms, default rules:` })
  rep.checks.push(
    [`soak: tree PSS never above 1.5 x its size at tick 10`, r.count > 10 && r.peak <= 1.5 * r.pss10,
      `${fmt(r.peak / r.pss10, 2)} x (${fmt(r.peak)} vs ${fmt(r.pss10)} MiB)${r.finished ? '' : ', not finished'}`],
    [`soak: no tick lost`, r.finished && r.lost === 0, `${r.count} ticks, ${r.lost} lost, longest gap ${fmt(r.longest, 0)} ms`])
  if (b) rep.lines.push(...compare.deckLines([[r, b]], o))
  return rep
}

// Ours with the default rules, ours with a fresh view at every tick, and Chromium framing the deck, all
// at once in the one Xvfb.
async function deckParts(env, o) {
  const opts = { reloads: o.deckReloads, periodMs: o.deckMs, until: o.until }
  const plan = []
  if (o.has('deckRenew')) plan.push(['ours', { ...opts, label: 'ours, default rules', progressFile: o.progressFile('deckRenew') }])
  if (o.has('deckFresh')) {
    plan.push(['ours', { ...opts, label: 'ours, fresh every tick', extraEnv: { VELLMARK_FRESH_VIEW_EVERY_TICK: '1' },
      progressFile: o.progressFile('deckFresh') }])
  }
  // The second build's display beside each of ours, at the same time.
  const pairs = o.compare ? plan.map(([name, p]) => [name, { ...p, binary: o.compare.binary, label: p.label.replace(/^ours/, 'second build'),
    progressFile: `${p.progressFile.replace(/\.txt$/, '')}-second.txt` }]) : []
  plan.push(...pairs)
  plan.push(['chromium', { ...opts, label: 'Chromium kiosk', progressFile: o.progressFile('deckChromium') }])
  const runs = await Promise.all(plan.map(([name, p]) => deck.deckRun(env, name, p)))
  const byLabel = Object.fromEntries(runs.map((r) => [r.label, r]))
  const renew = byLabel['ours, default rules'], fresh = byLabel['ours, fresh every tick'], chromium = byLabel['Chromium kiosk']
  const rep = deck.deckReport(runs, opts)
  const growth = (r) => (100 * (r.pssN - r.pss10)) / r.pss10
  const note = (r) => (r.finished ? '' : `, not finished (${r.count} ticks)`)
  if (renew) {
    rep.checks.push([`deck, default rules: tree PSS never above 1.5 x its size at tick 10`, renew.count > 10 && renew.peak <= 1.5 * renew.pss10,
      `${fmt(renew.peak / renew.pss10, 2)} x (${fmt(renew.peak)} vs ${fmt(renew.pss10)} MiB)${note(renew)}`])
    // The content processes' highest against the budget the renewals tell (or the one set) plus the largest
    // fresh view: the tree then stays under the rest of the display plus both.
    const told = renew.renewals.map((x) => x.softMiB).filter(Number.isFinite)
    const budget = told.length ? Math.max(...told) : Number(process.env.VELLMARK_CONTENT_MEMORY_MIB)
    const fresh = Math.max(0, ...renew.renewals.map((x) => x.freshMiB).filter(Number.isFinite))
    if (Number.isFinite(budget)) {
      rep.checks.push([`deck, default rules: content PSS under the budget + one fresh view`, renew.count > 10 && renew.peakContent < budget + fresh,
        `${fmt(renew.peakContent, 0)} vs ${fmt(budget, 0)} + ${fmt(fresh, 0)} MiB, ${renew.renewals.length} renewals${note(renew)}`])
    }
  }
  if (fresh) {
    rep.checks.push([`deck, fresh every tick: growth 10 -> ${o.deckReloads} <= 10 %`, fresh.finished && growth(fresh) <= 10,
      `${fmt(growth(fresh))} %${note(fresh)}`])
    if (chromium) {
      rep.checks.push([`deck, fresh every tick: growth below Chromium's`, fresh.count > 10 && growth(fresh) < growth(chromium),
        `${fmt(growth(fresh))} vs ${fmt(growth(chromium))} %`])
    }
  }
  if (renew && fresh) {
    // What a process start per tick costs: the CPU per tick with a fresh view each time against the
    // default mode's reload in place, measured side by side; and what that is as a share of one core at
    // longer periods.
    const extra = fresh.cpuPerTick - renew.cpuPerTick
    rep.lines.push(`CPU per tick: fresh every tick ${fmt(fresh.cpuPerTick, 0)} ms, default rules ${fmt(renew.cpuPerTick, 0)} ms: ` +
      `a fresh view costs ${fmt(extra, 0)} ms more per tick (${fmt(fresh.cpuPerTick / renew.cpuPerTick, 2)} x), that is ` +
      [2, 10, 60, 300].map((s) => `${fmt((100 * extra) / (s * 1000), 2)} % of a core at ${s} s`).join(', '))
    rep.lines.push(`Memory: highest tree PSS ${fmt(fresh.peak)} MiB fresh every tick, ${fmt(renew.peak)} default rules; ` +
      `mean ${fmt(fresh.meanPss)} against ${fmt(renew.meanPss)} MiB.`)
  }
  if (o.compare) {
    const second = (r) => byLabel[r.label.replace(/^ours/, 'second build')]
    rep.lines.push(...compare.deckLines([renew, fresh].filter(Boolean).map((r) => [r, second(r)]), o))
  }
  return rep
}

// The deck under each pair of pressure thresholds, side by side: whether caches go back before the soft
// limit (fewer renewals, lower peaks).
async function reliefPart(env, o) {
  const variants = reliefVariants(o.reliefPairs)
  const opts = { reloads: o.reliefReloads, periodMs: o.deckMs, until: o.until }
  const runs = await Promise.all(variants.map((v, i) => deck.deckRun(env, 'ours', { ...opts, label: v.label,
    extraEnv: v.env, progressFile: o.progressFile(`relief${i}`) })))
  const rep = deck.deckReport(runs, { ...opts, title: `Pressure thresholds of the content (the deck every ${o.deckMs} ms, default rules, ` +
    `${o.reliefReloads} ticks, side by side):` })
  const perHour = (r) => (r.renewals.length * 3600) / Math.max(1, (r.count - 10) * (o.deckMs / 1000))
  rep.lines.push('Renewals per hour of ticks: ' + runs.map((r) => `${r.label} ${fmt(perHour(r), 1)}`).join(', '))
  return rep
}

module.exports = { PARTS, run, untilTime }
