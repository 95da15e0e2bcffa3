// The driver's options: --name=value (or --name for true), camelCase or with dashes
// (--leak-minutes=10 is --leakMinutes=10), each with its default.
'use strict'

const path = require('node:path')

// Quick parts, run when --parts= is not given: about 10 minutes. The long ones run by name only.
const QUICK_PARTS = 'micro,startup,dashboard'
const LONG_PARTS = ['steady', 'deckRenew', 'deckFresh', 'leak', 'soak', 'relief', 'fresh', 'dashModes', 'animation', 'netdata', 'netdataReady', 'turn']

function parse(argv) {
  return Object.fromEntries(argv.map((a) => {
    const [k, ...v] = a.replace(/^--/, '').split('=')
    return [k.replace(/-([a-z])/g, (_, c) => c.toUpperCase()), v.length ? v.join('=') : 'true']
  }))
}

function options(argv) {
  const args = parse(argv)
  const num = (name, fallback) => Number(args[name] ?? fallback)
  const parts = new Set((args.parts ?? QUICK_PARTS).split(',').filter(Boolean))
  const known = [...QUICK_PARTS.split(','), ...LONG_PARTS, 'deck']
  const unknown = [...parts].filter((p) => !known.includes(p))
  if (unknown.length) throw new Error(`unknown part ${unknown.join(', ')}; known: ${known.join(', ')}`)
  // deck names both deck runs.
  if (parts.has('deck')) parts.add('deckRenew').add('deckFresh')
  const build = path.resolve(args.build ?? 'build-bench')
  return {
    build,
    // A second build whose display runs beside this one's, interleaved or at the same time, in the
    // parts that take it (startup, deckRenew, deckFresh, leak, soak).
    compareBuild: args.compareBuild ? path.resolve(args.compareBuild) : null,
    parts,
    skipMicro: Boolean(args.skipMicro),
    runs: num('runs', 5),
    modeRuns: num('modeRuns', 3),
    settleMs: num('settle', 8000),
    idleMs: num('idle', 10000),
    reloadMs: num('reloadMs', 150),
    reloads: num('reloads', 1000),
    // The real deck: a period long enough for every reload to be a whole load of it (see README).
    deckReloads: num('deckReloads', 1000),
    deckMs: num('deckMs', 2000),
    // The leaking page's minutes and tick period, the pressure thresholds compared (';'-separated: ours,
    // webkit, or conservative,strict in MiB), the soak, and a time (HH:MM UTC) at which long runs stop
    // and report what they have.
    leakMinutes: num('leakMinutes', 30),
    leakMs: num('leakMs', 600000),
    reliefPairs: args.reliefPairs ?? 'ours;webkit;160,320',
    reliefReloads: num('reliefReloads', 300),
    soakReloads: num('soakReloads', 3000),
    soakMs: num('soakMs', 1000),
    until: args.until ?? null,
    freshTicks: num('freshTicks', 40),
    freshMs: num('freshMs', 1000),
    // The deck's memory under each cache model, top-level and reloaded.
    deckMemLoads: num('deckMemLoads', 150),
    deckMemMs: num('deckMemMs', 2000),
    dashRuns: num('dashRuns', 5),
    dashSettleMs: num('dashSettle', 5000),
    // The dashboard under rendering variants (animation.js), in an 800x600 Xvfb of its own.
    animVariants: (args.animVariants ?? 'ours,floor,chromium').split(','),
    animRuns: num('animRuns', 3),
    // Netdata's live dashboard beside Chromium: minutes measured, and the settle once both showed it drawn.
    netdataMinutes: num('netdataMinutes', 10),
    netdataSettleMs: num('netdataSettle', 10000),
    // Netdata with every tick in a fresh view, one display per quiet of the readiness rule ('default':
    // the display's own, unset), all at once.
    readyQuiets: (args.readyQuiets ?? '0,250,default,2000').split(',').map((q) => (q === 'default' ? q : Number(q))),
    readyTicks: num('readyTicks', 12),
    readyMs: num('readyMs', 20000),
    readyWarmMs: num('readyWarm', 120000),
    // Three pages in turn: ticks and the period.
    turnTicks: num('turnTicks', 300),
    turnMs: num('turnMs', 5000),
    out: path.join(build, 'bench-results.txt'),
  }
}

module.exports = { options }
