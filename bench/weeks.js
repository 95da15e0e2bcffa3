// Left alone for weeks: the content view's renewal on the real deck, a fresh view at every tick, a page
// that leaks on purpose, the content's pressure thresholds, and the long soak. The driver owns Xvfb,
// the loopback server (the deck's routes) and the table; this module makes the runs and their targets.
'use strict'

const path = require('node:path')
const { performance } = require('node:perf_hooks')
const deck = require('./deck.js')
const leak = require('./leak.js')
const watch = require('./watch.js')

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

async function run(kit, env, parts, o) {
  const has = (p) => parts.has(p) || (parts.has('deck') && (p === 'deckRenew' || p === 'deckFresh'))
  const binary = path.join(o.build, 'src', 'vellmark_display')
  const progressFile = (name) => path.join(o.build, `weeks-${name}-progress.txt`)
  const until = o.until
  const out = []
  try {
    if (has('deckRenew') || has('deckFresh')) out.push(await deckParts(kit, env, { ...o, binary, progressFile, until, has }))
    if (has('leak')) {
      const r = await leak.leakRun(kit, env, { minutes: o.leakMinutes, periodMs: o.leakMs, binary, until,
        progressFile: progressFile('leak'), frameDir: path.join(o.build, 'weeks-frames') })
      out.push(leak.leakReport(kit, r))
    }
    if (has('relief')) out.push(await reliefPart(kit, env, { ...o, binary, progressFile, until }))
    if (has('soak')) {
      const opts = { reloads: o.soakReloads, periodMs: o.soakMs, binary, until, progressFile: progressFile('soak'), label: 'ours, default rules' }
      const r = await deck.deckRun(kit, env, 'ours', opts)
      const rep = deck.deckReport(kit, [r], { ...opts, title: `Soak: the deck ${o.soakReloads} times, every ${o.soakMs} ms, default rules:` })
      rep.checks.push(
        [`soak: tree PSS never above 1.5 x its size at tick 10`, r.count > 10 && r.peak <= 1.5 * r.pss10,
          `${kit.fmt(r.peak / r.pss10, 2)} x (${kit.fmt(r.peak)} vs ${kit.fmt(r.pss10)} MiB)${r.finished ? '' : ', not finished'}`],
        [`soak: no tick lost`, r.finished && r.lost === 0, `${r.count} ticks, ${r.lost} lost, longest gap ${kit.fmt(r.longest, 0)} ms`])
      out.push(rep)
    }
  } finally {
    watch.removeDirs()
  }
  return out
}

// Ours with the default rules, ours with a fresh view at every tick, and Chromium framing the deck, all
// at once in the one Xvfb.
async function deckParts(kit, env, o) {
  const opts = { reloads: o.reloads, periodMs: o.periodMs, binary: o.binary, until: o.until }
  const plan = []
  if (o.has('deckRenew')) plan.push(['ours', { ...opts, label: 'ours, default rules', progressFile: o.progressFile('deckRenew') }])
  if (o.has('deckFresh')) {
    plan.push(['ours', { ...opts, label: 'ours, fresh every tick', extraEnv: { VELLMARK_FRESH_VIEW_EVERY_TICK: '1' },
      progressFile: o.progressFile('deckFresh') }])
  }
  plan.push(['chromium', { ...opts, label: 'Chromium kiosk', progressFile: o.progressFile('deckChromium') }])
  const runs = await Promise.all(plan.map(([name, p]) => deck.deckRun(kit, env, name, p)))
  const byLabel = Object.fromEntries(runs.map((r) => [r.label, r]))
  const renew = byLabel['ours, default rules'], fresh = byLabel['ours, fresh every tick'], chromium = byLabel['Chromium kiosk']
  const rep = deck.deckReport(kit, runs, opts)
  const growth = (r) => (100 * (r.pssN - r.pss10)) / r.pss10
  const note = (r) => (r.finished ? '' : `, not finished (${r.count} ticks)`)
  if (renew) {
    rep.checks.push([`deck, default rules: tree PSS never above 1.5 x its size at tick 10`, renew.count > 10 && renew.peak <= 1.5 * renew.pss10,
      `${kit.fmt(renew.peak / renew.pss10, 2)} x (${kit.fmt(renew.peak)} vs ${kit.fmt(renew.pss10)} MiB)${note(renew)}`])
    // The content processes' highest against the budget the renewals tell (or the one set) plus the largest
    // fresh view: the tree then stays under the rest of the display plus both.
    const told = renew.renewals.map((x) => x.softMiB).filter(Number.isFinite)
    const budget = told.length ? Math.max(...told) : Number(process.env.VELLMARK_CONTENT_MEMORY_MIB)
    const fresh = Math.max(0, ...renew.renewals.map((x) => x.freshMiB).filter(Number.isFinite))
    if (Number.isFinite(budget)) {
      rep.checks.push([`deck, default rules: content PSS under the budget + one fresh view`, renew.count > 10 && renew.peakContent < budget + fresh,
        `${kit.fmt(renew.peakContent, 0)} vs ${kit.fmt(budget, 0)} + ${kit.fmt(fresh, 0)} MiB, ${renew.renewals.length} renewals${note(renew)}`])
    }
  }
  if (fresh) {
    rep.checks.push([`deck, fresh every tick: growth 10 -> ${o.reloads} <= 10 %`, fresh.finished && growth(fresh) <= 10,
      `${kit.fmt(growth(fresh))} %${note(fresh)}`])
    if (chromium) {
      rep.checks.push([`deck, fresh every tick: growth below Chromium's`, fresh.count > 10 && growth(fresh) < growth(chromium),
        `${kit.fmt(growth(fresh))} vs ${kit.fmt(growth(chromium))} %`])
    }
  }
  if (renew && fresh) {
    // What a process start per tick costs: the CPU per tick with a fresh view each time against the
    // default mode's reload in place, measured side by side; and what that is as a share of one core at
    // longer periods.
    const extra = fresh.cpuPerTick - renew.cpuPerTick
    rep.lines.push(`CPU per tick: fresh every tick ${kit.fmt(fresh.cpuPerTick, 0)} ms, default rules ${kit.fmt(renew.cpuPerTick, 0)} ms: ` +
      `a fresh view costs ${kit.fmt(extra, 0)} ms more per tick (${kit.fmt(fresh.cpuPerTick / renew.cpuPerTick, 2)} x), that is ` +
      [2, 10, 60, 300].map((s) => `${kit.fmt((100 * extra) / (s * 1000), 2)} % of a core at ${s} s`).join(', '))
    rep.lines.push(`Memory: highest tree PSS ${kit.fmt(fresh.peak)} MiB fresh every tick, ${kit.fmt(renew.peak)} default rules; ` +
      `mean ${kit.fmt(fresh.meanPss)} against ${kit.fmt(renew.meanPss)} MiB.`)
  }
  return rep
}

// The deck under each pair of pressure thresholds, side by side: whether caches go back before the soft
// limit (fewer renewals, lower peaks).
async function reliefPart(kit, env, o) {
  const variants = reliefVariants(o.reliefPairs)
  const opts = { reloads: o.reliefReloads, periodMs: o.periodMs, binary: o.binary, until: o.until }
  const runs = await Promise.all(variants.map((v, i) => deck.deckRun(kit, env, 'ours', { ...opts, label: v.label,
    extraEnv: v.env, progressFile: o.progressFile(`relief${i}`) })))
  const rep = deck.deckReport(kit, runs, { ...opts, title: `Pressure thresholds of the content (the deck every ${o.periodMs} ms, default rules, ` +
    `${o.reliefReloads} ticks, side by side):` })
  const perHour = (r) => (r.renewals.length * 3600) / Math.max(1, (r.count - 10) * (o.periodMs / 1000))
  rep.lines.push('Renewals per hour of ticks: ' + runs.map((r) => `${r.label} ${kit.fmt(perHour(r), 1)}`).join(', '))
  return rep
}

module.exports = { PARTS, run, untilTime }
