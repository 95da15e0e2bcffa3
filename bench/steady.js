// Steadiness: ours and Chromium kiosk reload a small page top-level every 150 ms, 1,000 times: memory at
// the 10th and the last reload, and the reloads lost.
'use strict'

const { CLIENTS, stop } = require('./lib/clients.js')
const { treeMemory } = require('./lib/procfs.js')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { log, waitFor } = require('./lib/util.js')

// One steadiness run: PSS at the 10th and at the last reload, and the reloads that never came. Ours
// reloads its content view at every tick, the display page's timer; Chromium its top-level page over the
// DevTools pipe.
async function steadyRun(env, o, name) {
  const run = `r${env.nextRun()}`
  const child = CLIENTS[name].start(env.display, env.base, run, o.reloadMs, { reloadTop: true })
  const count = () => env.hits.get(run)?.length ?? 0
  const result = { pss10: NaN, pssN: NaN, uss10: NaN, ussN: NaN, lost: NaN, count: 0 }
  if (await waitFor(() => count() >= 10, 60000)) {
    const memory10 = treeMemory(child.pid, name)
    result.pss10 = memory10.pss
    result.uss10 = memory10.uss
    result.roles10 = memory10.roles
    const budget = o.reloads * o.reloadMs * 3 + 30000
    await waitFor(() => count() >= o.reloads, budget)
    const memoryN = treeMemory(child.pid, name)
    result.pssN = memoryN.pss
    result.ussN = memoryN.uss
    result.rolesN = memoryN.roles
    result.status = child.status?.()
    const stamps = env.hits.get(run).slice(0, o.reloads)
    result.count = stamps.length
    // A reload lost shows as a gap of two periods or more between requests.
    let lost = 0
    let maxGap = 0
    const gaps = []
    for (let i = 1; i < stamps.length; i++) {
      const gap = stamps[i] - stamps[i - 1]
      gaps.push(gap)
      maxGap = Math.max(maxGap, gap)
      if (gap > 1.5 * o.reloadMs) lost += Math.round(gap / o.reloadMs) - 1
    }
    lost += Math.max(0, o.reloads - stamps.length)
    result.lost = lost
    result.maxGap = maxGap
    result.gap = stats(gaps)
    result.span = stamps.length > 1 ? stamps[stamps.length - 1] - stamps[0] : NaN
  }
  await stop(child)
  const roles = (r) => Object.entries(r ?? {}).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')
  log(`${name} ${run} steadiness: ${result.count} requests in ${fmt(result.span / 1000)} s, PSS@10 ${result.pss10.toFixed(1)} MiB ` +
    `(${roles(result.roles10)}), PSS@${o.reloads} ${result.pssN.toFixed(1)} MiB (${roles(result.rolesN)}), USS ${fmt(result.uss10)} -> ` +
    `${fmt(result.ussN)} MiB, lost ${result.lost}, ` +
    `gap min/med/max ${result.gap ? fmtStats(result.gap, 0) : 'n/a'} ms; renewals ${result.status?.renewals ?? '-'}, ` +
    `restarts ${result.status?.restarts ?? '-'}`)
  return result
}

async function runSteady(env, o) {
  const steady = {}
  for (const name of ['ours', 'chromium']) steady[name] = await steadyRun(env, o, name)
  return steady
}

// Steadiness: both reload their top-level page; ours at its display page's ticks, which wait for a load
// still under way instead of starting another.
function steadyReport(steady, o) {
  const lines = []
  const checks = []
  const so = steady.ours ?? {}, sc = steady.chromium ?? {}
  const rows = [['figure', 'ours', 'Chromium kiosk', 'ours/Chromium']]
  rows.push([`PSS after 10 reloads (MiB)`, fmt(so.pss10), fmt(sc.pss10), fmt(so.pss10 / sc.pss10, 2)])
  rows.push([`PSS after ${o.reloads} reloads (MiB)`, fmt(so.pssN), fmt(sc.pssN), fmt(so.pssN / sc.pssN, 2)])
  rows.push([`growth 10 -> ${o.reloads} (MiB)`, fmt(so.pssN - so.pss10), fmt(sc.pssN - sc.pss10), '-'])
  // Private pages do not move with what other programs on the machine map.
  rows.push([`private (USS) after 10 -> ${o.reloads} (MiB)`, `${fmt(so.uss10)} -> ${fmt(so.ussN)}`, `${fmt(sc.uss10)} -> ${fmt(sc.ussN)}`, '-'])
  rows.push([`growth of private (USS) (MiB)`, fmt(so.ussN - so.uss10), fmt(sc.ussN - sc.uss10), '-'])
  rows.push([`reloads reached / lost`, `${so.count} / ${so.lost}`, `${sc.count} / ${sc.lost}`, '-'])
  rows.push([`gap between reloads min / median / max (ms)`, so.gap ? fmtStats(so.gap, 0) : 'n/a', sc.gap ? fmtStats(sc.gap, 0) : 'n/a', '-'])
  rows.push([`seconds for the reloads`, fmt(so.span / 1000), fmt(sc.span / 1000), '-'])
  rows.push([`renewals / restarts of ours`, `${so.status?.renewals ?? '-'} / ${so.status?.restarts ?? '-'}`, '-', '-'])
  lines.push(`Steadiness: the page reloaded top-level every ${o.reloadMs} ms (Chromium over its DevTools pipe):`)
  lines.push(table(rows, [44, 24, 24, 13]))
  lines.push('')
  // Without the steadiness part there is nothing to judge, not a miss.
  if (steady.ours) {
    checks.push([`PSS growth 10 -> ${o.reloads} reloads <= 10 MiB`, so.pssN - so.pss10 <= 10, `${fmt(so.pssN - so.pss10)} MiB`])
    checks.push([`no reload lost`, so.lost === 0 && so.count >= o.reloads, `${so.count} reached, ${so.lost} lost`])
  }
  return { lines, checks }
}

module.exports = { runSteady, steadyReport }
