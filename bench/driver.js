// Runs the benchmark's parts on one Xvfb and one loopback server and prints the table. Started by
// run.sh; node only, so a fresh machine needs nothing more. Options: lib/options.js and README.md.
'use strict'

const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const animation = require('./animation.js')
const dashboard = require('./dashboard.js')
const deck = require('./deck.js')
const deckContent = require('./deck_content.js')
const micro = require('./micro.js')
const netdata = require('./netdata.js')
const netdataReady = require('./netdata_ready.js')
const startup = require('./startup.js')
const steady = require('./steady.js')
const turn = require('./turn.js')
const weeks = require('./weeks.js')
const { binaries, freshDir, oursBinary, removeDirs, useBuild } = require('./lib/clients.js')
const { options } = require('./lib/options.js')
const { startServer } = require('./lib/server.js')
const { fmt, table, verdict } = require('./lib/stats.js')
const { log, loadavg } = require('./lib/util.js')
const { startXvfb } = require('./lib/xvfb.js')

const o = options(process.argv.slice(2))
const has = (p) => o.parts.has(p)

// The second build, when one is given: its display only (the floor and the micro-benchmarks are this
// build's). Each display is named by its folder and the commit it was built from.
function describe(build) {
  let commit = ''
  try {
    const cache = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8')
    const source = /^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$/m.exec(cache)?.[1]
    const head = source && require('node:child_process').spawnSync('git', ['-C', source, 'rev-parse', '--short', 'HEAD'])
    commit = head?.status === 0 ? ` at ${head.stdout.toString().trim()}` : ''
  } catch {}
  const relative = path.relative(process.cwd(), build)
  return `${relative.startsWith('..') ? build : relative || '.'}${commit}`
}

// The cache models: every client top-level and reloaded as a browser reloads (ours at each tick, the
// floor on its timer, Chromium over its DevTools pipe); then the deck's memory under each, all at once.
async function freshPart(env) {
  const floor = (model, periodMs) => ['floor', { args: [`--cache-model=${model}`, `--reload-ms=${periodMs}`] }]
  const clients = (periodMs) => [
    ['ours (web-browser, reload at every tick)', 'ours', {}],
    ['floor, document-viewer', ...floor('document-viewer', periodMs)],
    ['floor, web-browser', ...floor('web-browser', periodMs)],
    ['floor, document-browser', ...floor('document-browser', periodMs)],
    ['Chromium kiosk (its HTTP cache)', 'chromium', { reloadTop: true }],
  ]
  const opts = { ticks: o.freshTicks, periodMs: o.freshMs }
  const runs = {}
  for (const [label, name, variant] of clients(o.freshMs)) runs[label] = await deck.freshRun(env, label, name, variant, opts)
  const mopts = { loads: o.deckMemLoads, early: 10, periodMs: o.deckMemMs }
  const memory = Object.fromEntries(await Promise.all(clients(o.deckMemMs).map(async ([label, name, variant]) =>
    [label, await deck.deckMemoryRun(env, label, name, variant, mopts)])))
  return deck.freshReport(runs, opts, memory, mopts)
}

async function animationPart(env) {
  // Chromium's kiosk window fills the screen: a screen of our client's default size.
  const small = await startXvfb('800x600x24')
  try {
    const anim = await animation.runAnimation({ ...env, display: small.display }, { runs: o.animRuns, settleMs: o.dashSettleMs,
      windowMs: o.idleMs, names: o.animVariants })
    return animation.reportAnimation(anim)
  } finally {
    small.stop()
  }
}

async function main() {
  useBuild(o.build)
  o.label = describe(o.build)
  if (o.compareBuild) o.compare = { binary: oursBinary(o.compareBuild), label: describe(o.compareBuild) }
  const needed = [binaries.ours, binaries.floor, ...(has('micro') && !o.skipMicro ? [path.join(o.build, 'bench', 'vd_micro_bench')] : []),
    ...(o.compare ? [o.compare.binary] : [])]
  for (const bin of needed) if (!fs.existsSync(bin)) throw new Error(`missing ${bin}; build first`)
  const microResults = o.skipMicro || !has('micro') ? new Map() : micro.microBench(o)

  const xvfb = await startXvfb()
  const { server, base, hits } = await startServer([(req, res, url) => deckContent.serve(req, res, url), dashboard.serve])
  let runCounter = 0
  const env = { display: xvfb.display, base, hits, nextRun: () => ++runCounter }
  log(`Xvfb on ${xvfb.display}, server on ${base}; parts ${[...o.parts].join(',')}` + (o.compare ? `; second build ${o.compare.label}` : ''))
  const started = performance.now()
  const loads = [loadavg()]
  const sections = []
  try {
    if (has('startup')) sections.push(startup.startupReport(await startup.runStartup(env, o), o))
    if (has('steady')) sections.push(steady.steadyReport(await steady.runSteady(env, o), o))
    loads.push(loadavg())
    sections.push(...(await weeks.run(env, o)))
    if (has('fresh')) sections.push(await freshPart(env))
    if (has('turn')) {
      const r = await turn.turnRun(env, { ticks: o.turnTicks, periodMs: o.turnMs, build: o.build,
        progressFile: path.join(o.build, 'weeks-turn-progress.txt'), until: weeks.untilTime(o.until), frameDir: path.join(o.build, 'turn-frames') })
      fs.writeFileSync(path.join(o.build, 'turn-ticks.json'), JSON.stringify({ t0: r.t0, turns: r.turns, requests: r.requests, samples: r.samples }, null, 1))
      sections.push(turn.turnReport(r))
    }
    if (has('dashboard') || has('dashModes')) {
      const dash = await dashboard.runDashboard(env, { runs: o.dashRuns, settleMs: o.dashSettleMs, windowMs: o.idleMs, modes: has('dashModes') })
      sections.push(dashboard.reportDashboard(dash))
    }
    if (has('animation')) sections.push(await animationPart(env))
    if (has('netdata')) {
      const r = await netdata.netdataRun({ minutes: o.netdataMinutes, settleMs: o.netdataSettleMs,
        frameDir: path.join(o.build, 'netdata-frames'), tmp: freshDir('vd-netdata-') })
      sections.push(netdata.netdataReport(r))
    }
    if (has('netdataReady')) {
      const ropts = { quiets: o.readyQuiets, ticks: o.readyTicks, periodMs: o.readyMs, warmMs: o.readyWarmMs, frameDir: path.join(o.build, 'netdata-ready-frames'),
        tmp: freshDir('vd-netdata-') }
      sections.push(netdataReady.netdataReadyReport(await netdataReady.netdataReadyRun(ropts), ropts))
    }
    sections.push(micro.microReport(microResults))
    loads.push(loadavg())
    report(sections, (performance.now() - started) / 60000, loads)
  } finally {
    server.close()
    xvfb.stop()
    removeDirs()
  }
}

function report(sections, minutes, loads) {
  const lines = []
  lines.push(`Vellmark Display benchmark — ${new Date().toISOString()} — ${os.cpus().length} cores, ${os.cpus()[0]?.model ?? ''}`)
  lines.push(`Display: ${o.label}${o.compare ? `; second build: ${o.compare.label}` : ''}; parts: ${[...o.parts].join(',')}; ` +
    `client runs took ${fmt(minutes)} min`)
  lines.push(`${o.runs} start-up runs per client (interleaved); settle ${o.settleMs} ms; idle window ${o.idleMs} ms; ` +
    `steadiness: ${o.reloads} reloads every ${o.reloadMs} ms`)
  lines.push(`Load average (1, 5, 15 min) at the start, after start-up and steadiness, at the end: ` +
    loads.map((l) => l.map((x) => x.toFixed(2)).join(' ')).join('; '))
  lines.push('Cells: min / median / max. Ratios use medians.', '')
  const checks = []
  for (const part of sections) {
    if (part.lines.length) lines.push(...part.lines, '')
    checks.push(...part.checks)
  }
  lines.push('Targets:')
  lines.push(table(checks.map(([what, ok, detail]) => [verdict(ok), what, detail]), [5, 62, 30]))
  const text = lines.join('\n') + '\n'
  fs.writeFileSync(o.out, text)
  process.stdout.write(text)
  process.stdout.write(`\nsaved to ${o.out}\n`)
}

main().catch((e) => {
  console.error(e)
  process.exit(1)
})
