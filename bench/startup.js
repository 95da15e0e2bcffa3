// Start-up: time to page, memory once settled (the tree's and per process) and idle CPU of ours, the
// floor and Chromium kiosk, interleaved run by run; then the floor's rendering variants. With a second
// build, its display takes its turn in every round beside ours.
'use strict'

const fs = require('node:fs')
const { performance } = require('node:perf_hooks')
const { CLIENTS, stop } = require('./lib/clients.js')
const { CLK_TCK, treeStats, treeMemory, role, idleCpuPercent } = require('./lib/procfs.js')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { sleep, log, waitFor } = require('./lib/util.js')

// One start-up run: time to page, PSS once settled (the tree's and per process), then idle CPU.
async function startupRun(env, o, name, variant = {}) {
  const run = `r${env.nextRun()}`
  const t0 = performance.now()
  // Seconds since boot, the clock of a process's start time in /proc (in ticks of 10 ms).
  const boot0 = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0])
  const child = CLIENTS[name].start(env.display, env.base, run, null, variant)
  const got = await waitFor(() => env.hits.has(run), 60000)
  const result = { ttp: NaN, ttpKept: NaN, pss: NaN, uss: NaN, cpu: NaN, roles: {}, cpuRoles: {} }
  if (got) {
    result.ttp = env.hits.get(run)[0] - t0
    await sleep(o.settleMs)
    // Ours asks for the address twice at start: the switch-on's load (the document asked with
    // no-cache) and the reload straight after it, unseen, that revalidates what that load took from the
    // cache. The last request is the page that stays on screen.
    const stamps = env.hits.get(run)
    result.ttpKept = stamps[stamps.length - 1] - t0
    const memory = treeMemory(child.pid, name)
    result.pss = memory.pss
    result.uss = memory.uss
    result.roles = memory.roles
    // When each web process started, in ms after spawn: ours starts the content view's only once the
    // display page has switched on.
    result.started = {}
    for (const st of treeStats(child.pid)) {
      const r = role(st.pid, child.pid, name)
      if ((r === 'page' || r === 'web') && !(r in result.started)) {
        result.started[r] = (st.start / CLK_TCK - boot0) * 1000
      }
    }
    const idle = await idleCpuPercent(child.pid, o.idleMs, name)
    result.cpu = idle.total
    result.cpuRoles = idle.roles
    result.extraLoads = env.hits.get(run).length - 1
  }
  await stop(child)
  const roles = Object.entries(result.roles).map(([r, v]) => `${r} ${v.toFixed(1)}`).join(', ')
  const cpu = Object.entries(result.cpuRoles).map(([r, v]) => `${r} ${v.toFixed(1)}`).join(', ')
  log(`${variant.label ?? name} ${run}: time to page ${result.ttp.toFixed(0)} ms, PSS ${result.pss.toFixed(1)} MiB (${roles}), ` +
    `USS ${result.uss.toFixed(1)} MiB, idle CPU ${result.cpu.toFixed(2)} % (${cpu}), ${result.extraLoads} more requests; ` +
    `web processes started at ${JSON.stringify(result.started)} ms`)
  return result
}

// What GL rendering would cost: the floor with acceleration and GTK's own default renderer, which is
// "gl" in this GTK (named, because the floor picks cairo when the variable is unset).
const VARIANTS = {
  'floor, GL (acceleration always, GSK gl)': ['floor', { args: ['--hardware-acceleration=always'], env: { GSK_RENDERER: 'gl' } }],
  // The least a display page beneath a content view costs: a second web process, nothing of ours in it.
  'floor, a second web process beneath': ['floor', { args: ['--beneath'] }],
}

async function runStartup(env, o) {
  // Interleaved, so that whatever else the machine does falls on all clients alike.
  const clients = [['ours', 'ours', {}], ...(o.compare ? [['compare', 'ours', { binary: o.compare.binary, label: o.compare.label }]] : []),
    ['floor', 'floor', {}], ['chromium', 'chromium', {}]]
  const results = Object.fromEntries(clients.map(([key]) => [key, []]))
  for (let i = 0; i < o.runs; i++) for (const [key, name, variant] of clients) results[key].push(await startupRun(env, o, name, variant))
  const modes = Object.fromEntries(Object.keys(VARIANTS).map((label) => [label, []]))
  for (let i = 0; i < o.modeRuns; i++) {
    for (const [label, [name, variant]] of Object.entries(VARIANTS)) modes[label].push(await startupRun(env, o, name, { ...variant, label }))
  }
  return { results, modes }
}

const FIGURES = [
  ['time to page (ms)', 'ttp', 0],
  ['time to the page kept (ms)', 'ttpKept', 0],
  ['memory, PSS of tree (MiB)', 'pss', 1],
  ['memory, private (USS) of tree (MiB)', 'uss', 1],
  ['idle CPU (% of one core)', 'cpu', 2],
]
const ROLE_NAMES = { host: 'UI process (host)', page: "display page's web process", web: 'web process (content view, page)',
  network: 'network process', gpu: 'GPU process', utility: 'utility processes', other: 'other (bwrap, log filter, zygotes)' }

function startupReport({ results, modes }, o) {
  const lines = []
  const checks = []
  const s = (name, key) => stats(results[name].map((r) => r[key]))
  const rows = [['figure', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk', 'ours/floor', 'ours/Chromium']]
  const med = {}
  for (const [label, key, d] of FIGURES) {
    const ours = s('ours', key), f = s('floor', key), c = s('chromium', key)
    med[key] = { o: ours.med, f: f.med, c: c.med }
    rows.push([label, fmtStats(ours, d), fmtStats(f, d), fmtStats(c, d), fmt(ours.med / f.med, 2), fmt(ours.med / c.med, 2)])
  }
  lines.push(table(rows, [36, 24, 24, 24, 11, 13]), '')

  // Which process holds what: ours has two web processes, the display page's and the content view's.
  const clients = ['ours', 'floor', 'chromium']
  const roleStats = (name, r) => stats(results[name].map((x) => (Number.isFinite(x.pss) ? x.roles[r] ?? 0 : NaN)))
  const cpuStats = (name, r) => stats(results[name].map((x) => (Number.isFinite(x.cpu) ? x.cpuRoles[r] ?? 0 : NaN)))
  const prows = [['PSS per process (MiB)', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk']]
  const crows = [['idle CPU per process (%)', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk']]
  for (const [r, label] of Object.entries(ROLE_NAMES)) {
    if (clients.some((n) => results[n].some((x) => x.roles[r]))) prows.push([label, ...clients.map((n) => fmtStats(roleStats(n, r), 1))])
    if (clients.some((n) => results[n].some((x) => x.cpuRoles[r]))) crows.push([label, ...clients.map((n) => fmtStats(cpuStats(n, r), 2))])
  }
  const startedAt = (name, r) => stats(results[name].map((x) => x.started?.[r] ?? NaN))
  prows.push(["display page's web process started (ms)", fmtStats(startedAt('ours', 'page'), 0), '-', '-'])
  prows.push(['web process started (ms)', ...['ours', 'floor'].map((n) => fmtStats(startedAt(n, 'web'), 0)), '-'])
  lines.push(table(prows, [41, 24, 24, 24]), table(crows, [41, 24, 24, 24]))
  // The second web process: the content view's own, and what the tree costs beyond one view in one web
  // process (the floor), in all and in web processes alone.
  const webs = stats(results.ours.map((x) => (x.roles.page ?? 0) + (x.roles.web ?? 0))).med
  lines.push(`Second web process: the content view's web process ${fmt(roleStats('ours', 'web').med)} MiB; ours' tree - the floor's ` +
    `${fmt(med.pss.o - med.pss.f)} MiB; ours' two web processes - the floor's one ${fmt(webs - roleStats('floor', 'web').med)} MiB ` +
    `(the display page's web process ${fmt(roleStats('ours', 'page').med)} MiB).`, '')

  lines.push(`Rendering mode (same measurements; the GL variant ${o.modeRuns} runs):`)
  const mrows = [['variant', 'time to page (ms)', 'PSS (MiB)', 'idle CPU (%)']]
  const both = { 'floor (acceleration never, GSK cairo)': results.floor, 'ours (the same choices)': results.ours, ...modes }
  for (const [label, rs] of Object.entries(both)) {
    mrows.push([label, fmtStats(stats(rs.map((r) => r.ttp)), 0), fmtStats(stats(rs.map((r) => r.pss)), 1),
      fmtStats(stats(rs.map((r) => r.cpu)), 2)])
  }
  lines.push(table(mrows, [50, 22, 22, 20]), '')

  if (results.compare) lines.push(...compareLines(results, o), '')

  checks.push([`time to page <= 1.15 x floor`, med.ttp.o / med.ttp.f <= 1.15, `${fmt(med.ttp.o / med.ttp.f, 2)} x`])
  checks.push([`time to page below Chromium`, med.ttp.o < med.ttp.c, `${fmt(med.ttp.o, 0)} vs ${fmt(med.ttp.c, 0)} ms`])
  checks.push([`memory <= 1.10 x floor`, med.pss.o / med.pss.f <= 1.1, `${fmt(med.pss.o / med.pss.f, 2)} x`])
  checks.push([`memory <= 0.6 x Chromium`, med.pss.o / med.pss.c <= 0.6, `${fmt(med.pss.o / med.pss.c, 2)} x`])
  checks.push([`idle CPU below 0.5 % of one core`, med.cpu.o < 0.5, `median ${fmt(med.cpu.o, 2)} %, max ${fmt(s('ours', 'cpu').max, 2)} %`])
  return { lines, checks }
}

// The two builds' displays, from the same interleaved rounds: each figure and the second's ratio to ours.
function compareLines(results, o) {
  const rows = [['figure', 'ours', 'second build', 'second/ours']]
  const both = (key, f) => [stats(results.ours.map(f ?? ((r) => r[key]))), stats(results.compare.map(f ?? ((r) => r[key])))]
  for (const [label, key, d] of FIGURES) {
    const [a, b] = both(key)
    rows.push([label, fmtStats(a, d), fmtStats(b, d), fmt(b.med / a.med, 2)])
  }
  for (const r of ['host', 'page', 'web']) {
    const [a, b] = both(null, (x) => (Number.isFinite(x.pss) ? x.roles[r] ?? 0 : NaN))
    rows.push([`  PSS, ${ROLE_NAMES[r]} (MiB)`, fmtStats(a, 1), fmtStats(b, 1), fmt(b.med / a.med, 2)])
  }
  return [`Start-up of two builds, interleaved in the same ${o.runs} rounds (ours: ${o.label}; second build: ${o.compare.label}):`,
    table(rows, [44, 24, 24, 11])]
}

module.exports = { runStartup, startupReport }
