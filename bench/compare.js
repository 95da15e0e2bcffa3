// Two builds' displays side by side: the second's figures against ours in the same run, as ratios.
'use strict'

const { fmt, table } = require('./lib/stats.js')

const ratio = (a, b) => fmt(b / a, 2)

// Each pair is [ours, second] of one deck run made at the same time.
function deckLines(pairs, o) {
  const rows = [['deck, second build against ours', 'ours', 'second build', 'second/ours']]
  for (const [a, b] of pairs) {
    if (!a || !b) continue
    const mode = a.label.replace(/^ours, /, '')
    const row = (what, f, d = 1) => rows.push([`${mode}: ${what}`, fmt(f(a), d), fmt(f(b), d), ratio(f(a), f(b))])
    row('tree PSS after tick 10 (MiB)', (r) => r.pss10)
    row('tree PSS highest (MiB)', (r) => r.peak)
    row('tree PSS mean (MiB)', (r) => r.meanPss)
    row('tree PSS before the last (MiB)', (r) => r.pssN)
    row('content processes highest (MiB)', (r) => r.peakContent, 0)
    row('CPU of the tree per tick (ms)', (r) => r.cpuPerTick, 0)
    row('renewals', (r) => r.renewals.length, 0)
    row('ticks lost', (r) => r.lost, 0)
  }
  return ['', `Ours: ${o.label}; second build: ${o.compare.label}.`, table(rows, [52, 24, 24, 11])]
}

function leakLines(a, b, o) {
  const rows = [['leak, second build against ours', 'ours', 'second build', 'second/ours']]
  const row = (what, f, d = 1) => rows.push([what, fmt(f(a), d), fmt(f(b), d), ratio(f(a), f(b))])
  row('renewals', (r) => r.renewals.length, 0)
  row('tree PSS highest (MiB)', (r) => r.treePeak)
  row('content processes highest (MiB)', (r) => r.contentPeak)
  row('frames not the page', (r) => r.frames.filter((f) => !f.page).length, 0)
  row('minutes run', (r) => r.ranMinutes)
  return [`Ours: ${o.label}; second build: ${o.compare.label}.`, table(rows, [52, 24, 24, 11])]
}

module.exports = { deckLines, leakLines }
