// Runs the display clients side by side on one Xvfb and one loopback server, measures them and
// prints the table. Started by run.sh; node only, so a fresh machine needs nothing more.
'use strict'

const { spawn, spawnSync } = require('node:child_process')
const fs = require('node:fs')
const http = require('node:http')
const os = require('node:os')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const animation = require('./animation.js')
const dashboard = require('./dashboard.js')
const netdata = require('./netdata.js')
const deck = require('./deck.js')
const weeks = require('./weeks.js')
const { pssKiB, treeStats, CLK_TCK } = require('./watch.js')

const args = Object.fromEntries(
  process.argv.slice(2).map((a) => {
    const [k, v] = a.replace(/^--/, '').split('=')
    return [k, v ?? 'true']
  }),
)
const BUILD = path.resolve(args.build ?? 'build-bench')
const RUNS = Number(args.runs ?? 5)
const MODE_RUNS = Number(args.modeRuns ?? 3)
const SETTLE_MS = Number(args.settle ?? 8000)
const IDLE_MS = Number(args.idle ?? 10000)
const RELOAD_MS = Number(args.reloadMs ?? 150)
const RELOADS = Number(args.reloads ?? 1000)
// The real deck: a period long enough for every reload to be a whole load of it (see README).
const DECK_RELOADS = Number(args.deckReloads ?? 1000)
const DECK_MS = Number(args.deckMs ?? 2000)
// Left alone for weeks (weeks.js): the leaking page's minutes and tick period, the pressure thresholds
// compared (';'-separated: ours, webkit, or conservative,strict in MiB), the soak, and a time (HH:MM UTC)
// at which long runs stop and report what they have.
const LEAK_MINUTES = Number(args.leakMinutes ?? 30)
const LEAK_MS = Number(args.leakMs ?? 600000)
const RELIEF_PAIRS = args.reliefPairs ?? 'ours;webkit;160,320'
const RELIEF_RELOADS = Number(args.reliefReloads ?? 300)
const SOAK_RELOADS = Number(args.soakReloads ?? 3000)
const SOAK_MS = Number(args.soakMs ?? 1000)
const UNTIL = weeks.untilTime(args.until)
const FRESH_TICKS = Number(args.freshTicks ?? 40)
const FRESH_MS = Number(args.freshMs ?? 1000)
// The deck's memory under each cache model, top-level and reloaded.
const DECK_MEM_LOADS = Number(args.deckMemLoads ?? 150)
const DECK_MEM_MS = Number(args.deckMemMs ?? 2000)
const DASH_RUNS = Number(args.dashRuns ?? 5)
const DASH_SETTLE_MS = Number(args.dashSettle ?? 5000)
// The animation part: the dashboard under rendering variants (animation.js), in an 800x600 Xvfb of its own.
const ANIM_VARIANTS = (args.animVariants ?? 'ours,floor,chromium').split(',')
const ANIM_RUNS = Number(args.animRuns ?? 3)
// Netdata's live dashboard beside Chromium: minutes measured, and the settle once both showed it drawn.
const NETDATA_MINUTES = Number(args.netdataMinutes ?? 10)
const NETDATA_SETTLE_MS = Number(args.netdataSettle ?? 10000)
// Which runs to make, for quicker runs while working on one of them. dashModes, the dashboard under each
// rendering mode with the floor, runs only when named; so do animation, relief and soak. deck names deckRenew and deckFresh.
const PARTS = new Set((args.parts ?? 'micro,startup,steady,deckRenew,deckFresh,leak,fresh,dashboard,netdata').split(','))
const OUT = path.join(BUILD, 'bench-results.txt')
const OURS = path.join(BUILD, 'src', 'vellmark_display')
const FLOOR = path.join(BUILD, 'bench', 'vd_floor_client')
const MICRO = path.join(BUILD, 'bench', 'vd_micro_bench')
const CHROMIUM = '/usr/bin/chromium'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const log = (...a) => console.error('[bench]', ...a)

// ---- the process tree -------------------------------------------------------------------------

// The pids of a process tree, from the watcher's one reading of /proc.
const tree = (root) => treeStats(root).map((st) => st.pid)

// The tree's PSS and private pages (MiB), and PSS by role, from one read of each process: while a page
// loads, figures read one after the other can be tens of MiB apart. Private pages (USS), unlike PSS, do
// not fall when other programs map the same libraries, so they hold on a machine where other runs go on.
function treeMemory(root, client) {
  const out = { pss: 0, uss: 0, roles: {} }
  for (const pid of tree(root)) {
    let text = ''
    try { text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8') } catch {}
    const pss = Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0) / 1024
    const uss = [...text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)].reduce((sum, m) => sum + Number(m[1]), 0) / 1024
    const r = role(pid, root, client)
    out.pss += pss
    out.uss += uss
    out.roles[r] = (out.roles[r] ?? 0) + pss
  }
  return out
}

const treePssMiB = (root) => tree(root).reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024

// PSS per process of the tree (MiB), by command name, to see which one grows.
function processPss(root) {
  const out = {}
  for (const pid of tree(root)) {
    let comm = String(pid)
    try { comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() } catch {}
    const mib = pssKiB(pid) / 1024
    if (mib > 0.5) out[comm] = Math.round(((out[comm] ?? 0) + mib) * 10) / 10
  }
  return out
}

// The content view's web process is the one that maps the extension only the content's web context
// loads (seen through bwrap at the same path); the display page's web process maps none. The floor has
// no display page, so its one web process is "web".
const CONTENT_EXTENSION = 'size_extension.so'

// Which part of a tree a process is: host (our UI process, the floor's, Chromium's browser process),
// page (the display page's web process), web (the content's web process, the floor's, Chromium's
// renderers), network, gpu, utility, other (bwrap, our log filter, zygotes).
function role(pid, root, client) {
  if (pid === root) return 'host'
  let cmd
  try {
    cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/)
  } catch {
    return 'other'
  }
  const exe = path.basename(cmd[0] ?? '')
  if (exe.startsWith('WebKitWebProcess')) {
    let maps = ''
    try { maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8') } catch {}
    return client !== 'ours' || maps.includes(CONTENT_EXTENSION) ? 'web' : 'page'
  }
  if (exe.startsWith('WebKitNetworkProcess')) return 'network'
  const type = cmd.find((a) => a.startsWith('--type='))
  if (type === '--type=renderer') return 'web'
  if (type === '--type=gpu-process') return 'gpu'
  if (type === '--type=utility') return cmd.some((a) => a.includes('NetworkService')) ? 'network' : 'utility'
  return 'other'
}

function treeTicks(root) {
  const m = new Map()
  for (const st of treeStats(root)) m.set(st.pid, st.own)
  return m
}

// CPU of the tree over `ms`, in percent of one core, in all and by role; only processes alive at both
// ends count.
async function idleCpuPercent(root, ms, client) {
  const a = treeTicks(root)
  const t0 = performance.now()
  await sleep(ms)
  const b = treeTicks(root)
  const elapsed = (performance.now() - t0) / 1000
  let ticks = 0
  const roles = {}
  for (const [pid, t] of b) {
    if (!a.has(pid)) continue
    ticks += t - a.get(pid)
    const r = role(pid, root, client)
    roles[r] = (roles[r] ?? 0) + (100 * (t - a.get(pid))) / CLK_TCK / elapsed
  }
  return { total: (100 * ticks) / CLK_TCK / elapsed, roles }
}

// ---- Xvfb and the loopback server --------------------------------------------------------------

function startXvfb(screen = '1280x800x24') {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', screen, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    })
    let buf = ''
    xvfb.stdio[3].on('data', (d) => {
      buf += d
      if (buf.includes('\n')) resolve({ proc: xvfb, display: `:${buf.trim()}` })
    })
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
}

// Every request of /page/<run> is stamped; /frame/<run>?ms=N frames it and replaces the frame every N ms,
// what the display page did before the content view, for comparisons by hand.
function startServer() {
  const hits = new Map()
  const server = http.createServer((req, res) => {
    const now = performance.now()
    const url = new URL(req.url, 'http://127.0.0.1')
    const [, kind, run] = url.pathname.split('/')
    const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }
    if (kind === 'page' && run) {
      if (!hits.has(run)) hits.set(run, [])
      hits.get(run).push(now)
      res.writeHead(200, headers)
      res.end(`<!doctype html><html><head><meta charset="utf-8"><title>Display test page</title></head>
<body style="margin:0;font-family:sans-serif;background:#123;color:#eee">
<h1 style="padding:2rem">Display test page</h1><p style="padding:0 2rem">Served ${new Date().toISOString()}</p></body></html>`)
    } else if (deck.serve(req, res, url)) {
      // the deck's and the cache models' own routes
    } else if (dashboard.serve(kind, run, hits, res, req.url)) {
      // the dashboard's
    } else if (kind === 'frame' && run) {
      const ms = Number(url.searchParams.get('ms')) || 1000
      res.writeHead(200, headers)
      res.end(`<!doctype html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%;overflow:hidden}
iframe{border:0;width:100%;height:100%;display:block}</style></head><body><script>
function tick(){const f=document.createElement('iframe');f.src='/page/${run}';const old=document.querySelector('iframe');
if(old)old.replaceWith(f);else document.body.appendChild(f)}
setInterval(tick,${ms});tick()</script></body></html>`)
    } else {
      res.writeHead(404, headers)
      res.end()
    }
  })
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port, hits }))
  })
}

// ---- the clients --------------------------------------------------------------------------------

let runCounter = 0
const tmpDirs = []

function freshDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix))
  fs.chmodSync(dir, 0o700)
  tmpDirs.push(dir)
  return dir
}

function baseEnv(display, home) {
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'), XDG_RUNTIME_DIR: home, GDK_BACKEND: 'x11', DISPLAY: display, NO_AT_BRIDGE: '1' }
  delete env.WAYLAND_DISPLAY
  delete env.GSK_RENDERER
  delete env.DBUS_SESSION_BUS_ADDRESS
  return env
}

// Started inside `cgroup` (a cgroup v2 folder) when one is given: a shell moves itself there and runs the
// program in its place, so that all the program starts, and the time of all that ends, is counted there.
function spawnIn(cgroup, file, argv, options) {
  if (!cgroup) return spawn(file, argv, options)
  return spawn('/bin/sh', ['-c', 'echo $$ > "$0/cgroup.procs" && exec "$@"', cgroup, file, ...argv], options)
}

// Each client: how to start it so that it shows the page, or reloads it every `reloadMs` (ours: its
// interval; the floor and Chromium frame it unless told to reload top-level, see their variants).
const CLIENTS = {
  ours: {
    start(display, base, run, reloadMs, variant = {}) {
      const home = freshDir('vd-ours-')
      const env = { ...baseEnv(display, home), ...variant.env }
      const dir = path.join(env.XDG_DATA_HOME, 'com.vellmark.vellmark-display')
      fs.mkdirSync(dir, { recursive: true })
      fs.writeFileSync(path.join(dir, 'store.json'), JSON.stringify({
        autostart: true, url: variant.url ?? `${base}/page/${run}`, intervalMin: '', intervalTime: reloadMs ?? 3600000, power: false,
      }, null, 2))
      const child = spawnIn(variant.cgroup, OURS, [], { env, detached: true, stdio: 'ignore' })
      // Its status file (renewals, restarts) lies under XDG_RUNTIME_DIR.
      child.status = () => {
        try {
          return JSON.parse(fs.readFileSync(path.join(home, 'com.vellmark.vellmark-display', 'status.json'), 'utf8'))
        } catch {
          return null
        }
      }
      return child
    },
  },
  floor: {
    start(display, base, run, reloadMs, variant = {}) {
      const home = freshDir('vd-floor-')
      const url = variant.url ?? (reloadMs ? `${base}/frame/${run}?ms=${reloadMs}` : `${base}/page/${run}`)
      const env = { ...baseEnv(display, home), ...variant.env }
      return spawnIn(variant.cgroup, FLOOR, [url, ...(variant.args ?? [])], { env, detached: true, stdio: 'ignore' })
    },
  },
  chromium: {
    // variant.reloadTop: the page opened top-level and reloaded every `reloadMs` over the DevTools pipe,
    // as our host and the floor reload their views; otherwise a page of the server frames it.
    start(display, base, run, reloadMs, variant = {}) {
      const home = freshDir('vd-chromium-')
      const top = variant.reloadTop && reloadMs
      const url = variant.url ?? (reloadMs && !top ? `${base}/frame/${run}?ms=${reloadMs}` : `${base}/page/${run}`)
      const flags = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--kiosk', `--user-data-dir=${path.join(home, 'profile')}`,
        ...(top ? ['--remote-debugging-pipe'] : []), ...(variant.args ?? []), url]
      const stdio = top ? ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] : 'ignore'
      const child = spawnIn(variant.cgroup, CHROMIUM, flags, { env: { ...baseEnv(display, home), ...variant.env }, detached: true, stdio })
      if (top) reloadOverPipe(child, reloadMs)
      return child
    },
  },
}

// Chromium's page reloaded every `ms` with DevTools' Page.reload (a browser's reload, not bypassing the
// cache), blind to whether the last one finished, as the floor's timer is. Messages on the pipe are JSON
// ended by a NUL; Chromium reads fd 3 and writes fd 4.
function reloadOverPipe(child, ms) {
  const [, , , toChromium, fromChromium] = child.stdio
  const waiting = new Map()
  let id = 0
  let buf = ''
  let timer = null
  let stopped = false
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve) => {
    const msg = { id: ++id, method, params, ...(sessionId ? { sessionId } : {}) }
    waiting.set(msg.id, resolve)
    toChromium.write(JSON.stringify(msg) + '\0')
  })
  fromChromium.on('data', (d) => {
    buf += d
    for (let i = buf.indexOf('\0'); i >= 0; i = buf.indexOf('\0')) {
      const msg = JSON.parse(buf.slice(0, i))
      buf = buf.slice(i + 1)
      if (waiting.has(msg.id)) {
        waiting.get(msg.id)(msg)
        waiting.delete(msg.id)
      }
    }
  })
  toChromium.on('error', () => {})
  fromChromium.on('error', () => {})
  ;(async () => {
    let page = null
    while (!stopped && !page) {
      const answer = await send('Target.getTargets')
      page = answer.result?.targetInfos?.find((t) => t.type === 'page') ?? null
      if (!page) await sleep(50)
    }
    if (stopped) return
    const attached = await send('Target.attachToTarget', { targetId: page.targetId, flatten: true })
    const session = attached.result?.sessionId
    if (!session) throw new Error(`Chromium's page could not be attached: ${JSON.stringify(attached)}`)
    if (!stopped) timer = setInterval(() => send('Page.reload', {}, session), ms)
  })().catch((e) => log(`Chromium reload over the pipe: ${e.message}`))
  child.beforeStop = () => {
    stopped = true
    clearInterval(timer)
    toChromium.destroy()
    fromChromium.destroy()
  }
}

async function stop(child) {
  child.beforeStop?.()
  const pids = tree(child.pid)
  const alive = (pid) => { try { process.kill(pid, 0); return true } catch { return false } }
  const signal = (sig) => {
    try { process.kill(-child.pid, sig) } catch {}
    for (const pid of pids) try { process.kill(pid, sig) } catch {}
  }
  signal('SIGTERM')
  for (let i = 0; i < 50 && pids.some(alive); i++) await sleep(100)
  if (pids.some(alive)) signal('SIGKILL')
  for (let i = 0; i < 20 && pids.some(alive); i++) await sleep(100)
}

async function waitFor(pred, timeoutMs) {
  const end = performance.now() + timeoutMs
  while (performance.now() < end) {
    if (pred()) return true
    await sleep(10)
  }
  return pred()
}

// One start-up run: time to page, PSS once settled (the tree's and per process), then idle CPU.
async function startupRun(env, name, variant = {}) {
  const run = `r${++runCounter}`
  const t0 = performance.now()
  // Seconds since boot, the clock of a process's start time in /proc (in ticks of 10 ms).
  const boot0 = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0])
  const child = CLIENTS[name].start(env.display, env.base, run, null, variant)
  const got = await waitFor(() => env.hits.has(run), 60000)
  const result = { ttp: NaN, ttpKept: NaN, pss: NaN, uss: NaN, cpu: NaN, roles: {}, cpuRoles: {} }
  if (got) {
    result.ttp = env.hits.get(run)[0] - t0
    await sleep(SETTLE_MS)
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
    const idle = await idleCpuPercent(child.pid, IDLE_MS, name)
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

// One steadiness run: PSS at the 10th and at the last reload, and the reloads that never came. Ours
// reloads its content view at every tick, the display page's timer; Chromium its top-level page over the
// DevTools pipe.
async function steadyRun(env, name) {
  const run = `r${++runCounter}`
  const child = CLIENTS[name].start(env.display, env.base, run, RELOAD_MS, { reloadTop: true })
  const count = () => env.hits.get(run)?.length ?? 0
  const result = { pss10: NaN, pssN: NaN, uss10: NaN, ussN: NaN, lost: NaN, count: 0 }
  if (await waitFor(() => count() >= 10, 60000)) {
    const memory10 = treeMemory(child.pid, name)
    result.pss10 = memory10.pss
    result.uss10 = memory10.uss
    result.roles10 = memory10.roles
    const budget = RELOADS * RELOAD_MS * 3 + 30000
    await waitFor(() => count() >= RELOADS, budget)
    const memoryN = treeMemory(child.pid, name)
    result.pssN = memoryN.pss
    result.ussN = memoryN.uss
    result.rolesN = memoryN.roles
    result.status = child.status?.()
    const stamps = env.hits.get(run).slice(0, RELOADS)
    result.count = stamps.length
    // A reload lost shows as a gap of two periods or more between requests.
    let lost = 0
    let maxGap = 0
    const gaps = []
    for (let i = 1; i < stamps.length; i++) {
      const gap = stamps[i] - stamps[i - 1]
      gaps.push(gap)
      maxGap = Math.max(maxGap, gap)
      if (gap > 1.5 * RELOAD_MS) lost += Math.round(gap / RELOAD_MS) - 1
    }
    lost += Math.max(0, RELOADS - stamps.length)
    result.lost = lost
    result.maxGap = maxGap
    result.gap = stats(gaps)
    result.span = stamps.length > 1 ? stamps[stamps.length - 1] - stamps[0] : NaN
  }
  await stop(child)
  const roles = (r) => Object.entries(r ?? {}).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')
  log(`${name} ${run} steadiness: ${result.count} requests in ${fmt(result.span / 1000)} s, PSS@10 ${result.pss10.toFixed(1)} MiB ` +
    `(${roles(result.roles10)}), PSS@${RELOADS} ${result.pssN.toFixed(1)} MiB (${roles(result.rolesN)}), USS ${fmt(result.uss10)} -> ` +
    `${fmt(result.ussN)} MiB, lost ${result.lost}, ` +
    `gap min/med/max ${result.gap ? fmtStats(result.gap, 0) : 'n/a'} ms; renewals ${result.status?.renewals ?? '-'}, ` +
    `restarts ${result.status?.restarts ?? '-'}`)
  return result
}

// ---- micro-benchmarks ---------------------------------------------------------------------------

function microBench() {
  const out = path.join(BUILD, 'micro-bench.json')
  log('micro-benchmarks ...')
  const r = spawnSync(MICRO, ['--benchmark_repetitions=5', '--benchmark_min_time=0.1', `--benchmark_out=${out}`,
    '--benchmark_out_format=json', '--benchmark_format=console'], { stdio: ['ignore', 'ignore', 'inherit'] })
  if (r.status !== 0) throw new Error('the micro-benchmarks failed')
  const byName = new Map()
  for (const b of JSON.parse(fs.readFileSync(out, 'utf8')).benchmarks) {
    if (b.run_type !== 'iteration') continue
    const name = b.run_name ?? b.name
    if (!byName.has(name)) byName.set(name, [])
    byName.get(name).push(b.real_time * { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[b.time_unit ?? 'ns'])
  }
  return byName
}

// ---- the table ----------------------------------------------------------------------------------

function stats(values) {
  const v = values.filter(Number.isFinite).sort((a, b) => a - b)
  if (!v.length) return { min: NaN, med: NaN, max: NaN, n: 0 }
  const mid = v.length >> 1
  return { min: v[0], med: v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2, max: v[v.length - 1], n: v.length }
}

const fmt = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : 'n/a')
const fmtStats = (s, d) => `${fmt(s.min, d)} / ${fmt(s.med, d)} / ${fmt(s.max, d)}`
const pad = (s, n) => String(s).padEnd(n)
const verdict = (ok) => (ok ? 'PASS' : 'MISS')

function table(rows, widths) {
  return rows.map((r) => r.map((c, i) => pad(c, widths[i])).join('  ').trimEnd()).join('\n')
}

async function main() {
  for (const bin of [OURS, FLOOR, MICRO]) if (!fs.existsSync(bin)) throw new Error(`missing ${bin}; build first`)
  const micro = args.skipMicro || !PARTS.has('micro') ? new Map() : microBench()

  const xvfb = await startXvfb()
  const { server, port, hits } = await startServer()
  const env = { display: xvfb.display, base: `http://127.0.0.1:${port}`, hits }
  log(`Xvfb on ${xvfb.display}, server on ${env.base}`)
  const started = performance.now()

  const results = { ours: [], floor: [], chromium: [] }
  const kit = { nextRun: () => ++runCounter, waitFor, treePssMiB, treeMemory, processPss, stop, log, fmt, stats, table,
    startAt: (name, url, reloadMs, variant = {}) => CLIENTS[name].start(env.display, env.base, null, reloadMs, { ...variant, url }) }
  try {
    // Interleaved, so that whatever else the machine does falls on all clients alike.
    for (let i = 0; PARTS.has('startup') && i < RUNS; i++) for (const name of Object.keys(results)) results[name].push(await startupRun(env, name))

    // What GL rendering would cost: the floor with acceleration and GTK's own default renderer, which is
    // "gl" in this GTK (named, because the floor picks cairo when the variable is unset).
    const variants = {
      'floor, GL (acceleration always, GSK gl)': ['floor', { args: ['--hardware-acceleration=always'], env: { GSK_RENDERER: 'gl' } }],
      // The least a display page beneath a content view costs: a second web process, nothing of ours in it.
      'floor, a second web process beneath': ['floor', { args: ['--beneath'] }],
    }
    const modes = Object.fromEntries(Object.keys(variants).map((label) => [label, []]))
    for (let i = 0; PARTS.has('startup') && i < MODE_RUNS; i++) {
      for (const [label, [name, variant]] of Object.entries(variants)) {
        modes[label].push(await startupRun(env, name, { ...variant, label }))
      }
    }

    const steady = {}
    for (const name of ['ours', 'chromium']) if (PARTS.has('steady')) steady[name] = await steadyRun(env, name)

    const extra = []
    // The deck with renewals, a fresh view per tick, the leaking page, the thresholds, the soak.
    if ([...weeks.PARTS, 'deck'].some((p) => PARTS.has(p))) {
      extra.push(...(await weeks.run(kit, env, PARTS, { build: BUILD, reloads: DECK_RELOADS, periodMs: DECK_MS, until: UNTIL,
        leakMinutes: LEAK_MINUTES, leakMs: LEAK_MS, reliefPairs: RELIEF_PAIRS, reliefReloads: RELIEF_RELOADS,
        soakReloads: SOAK_RELOADS, soakMs: SOAK_MS })))
    }
    if (PARTS.has('fresh')) {
      // Every client top-level and reloaded as a browser reloads: ours at each tick, the floor on its
      // timer (--reload-ms), Chromium over its DevTools pipe.
      const floor = (model, periodMs) => ['floor', { args: [`--cache-model=${model}`, `--reload-ms=${periodMs}`] }]
      const clients = (periodMs) => [
        ['ours (web-browser, reload at every tick)', 'ours', {}],
        ['floor, document-viewer', ...floor('document-viewer', periodMs)],
        ['floor, web-browser', ...floor('web-browser', periodMs)],
        ['floor, document-browser', ...floor('document-browser', periodMs)],
        ['Chromium kiosk (its HTTP cache)', 'chromium', { reloadTop: true }],
      ]
      const opts = { ticks: FRESH_TICKS, periodMs: FRESH_MS }
      const runs = {}
      for (const [label, name, variant] of clients(FRESH_MS)) runs[label] = await deck.freshRun(kit, env, label, name, variant, opts)
      // The deck under each model: all clients at once in the one Xvfb, as the deck part runs its two.
      const mopts = { loads: DECK_MEM_LOADS, early: 10, periodMs: DECK_MEM_MS }
      const memory = Object.fromEntries(await Promise.all(clients(DECK_MEM_MS).map(async ([label, name, variant]) =>
        [label, await deck.deckMemoryRun(kit, env, label, name, variant, mopts)])))
      extra.push(deck.freshReport(kit, runs, opts, memory, mopts))
    }
    if (PARTS.has('dashboard') || PARTS.has('dashModes')) {
      const dkit = { clients: CLIENTS, nextRun: () => ++runCounter, waitFor, sleep, tree, treeTicks, treePssMiB, role, stop, log,
        clkTck: CLK_TCK }
      const dash = await dashboard.runDashboard(dkit, env, { runs: DASH_RUNS, settleMs: DASH_SETTLE_MS, windowMs: IDLE_MS,
        modes: PARTS.has('dashModes') })
      extra.push(dashboard.reportDashboard({ stats, fmt, fmtStats, table }, dash))
    }
    if (PARTS.has('animation')) {
      // Chromium's kiosk window fills the screen: a screen of our client's default size.
      const small = await startXvfb('800x600x24')
      try {
        const akit = { clients: CLIENTS, nextRun: () => ++runCounter, waitFor, sleep, tree, treeTicks, treePssMiB, role, stop, log,
          clkTck: CLK_TCK, dashboardRun: dashboard.dashboardRun }
        const anim = await animation.runAnimation(akit, { ...env, display: small.display }, { runs: ANIM_RUNS,
          settleMs: DASH_SETTLE_MS, windowMs: IDLE_MS, names: ANIM_VARIANTS })
        extra.push(animation.reportAnimation({ stats, fmt, fmtStats, table }, anim))
      } finally {
        small.proc.kill('SIGTERM')
      }
    }

    if (PARTS.has('netdata')) {
      const nkit = { clients: CLIENTS, startXvfb, stop, log, fmt, table }
      const r = await netdata.netdataRun(nkit, { minutes: NETDATA_MINUTES, settleMs: NETDATA_SETTLE_MS,
        frameDir: path.join(BUILD, 'netdata-frames'), tmp: freshDir('vd-netdata-') })
      extra.push(netdata.netdataReport(nkit, r))
    }

    report({ results, modes, steady, micro, extra, minutes: (performance.now() - started) / 60000 })
  } finally {
    server.close()
    xvfb.proc.kill('SIGTERM')
    for (const dir of tmpDirs) fs.rmSync(dir, { recursive: true, force: true })
  }
}

function report({ results, modes, steady, micro, extra, minutes }) {
  const lines = []
  const when = new Date().toISOString()
  lines.push(`Vellmark Display benchmark — ${when} — ${os.cpus().length} cores, ${os.cpus()[0]?.model ?? ''}`)
  lines.push(`${RUNS} start-up runs per client (interleaved); settle ${SETTLE_MS} ms; idle window ${IDLE_MS} ms; ` +
    `steadiness: ${RELOADS} reloads every ${RELOAD_MS} ms; client runs took ${fmt(minutes)} min; parts: ${[...PARTS].join(',')}`)
  lines.push(`Load at the end: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')} (1, 5, 15 min)`)
  lines.push('Cells: min / median / max. Ratios use medians.')
  lines.push('')
  const checks = []
  if (results.ours.length) startupReport({ results, modes, lines, checks })
  if (steady.ours || steady.chromium) steadyReport(steady, lines, checks)
  for (const part of extra) {
    lines.push(...part.lines, '')
    checks.push(...part.checks)
  }

  microReport(micro, lines, checks)
  lines.push('Targets:')
  lines.push(table(checks.map(([what, ok, detail]) => [verdict(ok), what, detail]), [5, 62, 30]))
  const text = lines.join('\n') + '\n'
  fs.writeFileSync(OUT, text)
  process.stdout.write(text)
  process.stdout.write(`\nsaved to ${OUT}\n`)
}

function startupReport({ results, modes, lines, checks }) {
  const s = (name, key) => stats(results[name].map((r) => r[key]))
  const figures = [
    ['time to page (ms)', 'ttp', 0],
    ['time to the page kept (ms)', 'ttpKept', 0],
    ['memory, PSS of tree (MiB)', 'pss', 1],
    ['memory, private (USS) of tree (MiB)', 'uss', 1],
    ['idle CPU (% of one core)', 'cpu', 2],
  ]
  const rows = [['figure', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk', 'ours/floor', 'ours/Chromium']]
  const med = {}
  for (const [label, key, d] of figures) {
    const o = s('ours', key), f = s('floor', key), c = s('chromium', key)
    med[key] = { o: o.med, f: f.med, c: c.med }
    rows.push([label, fmtStats(o, d), fmtStats(f, d), fmtStats(c, d), fmt(o.med / f.med, 2), fmt(o.med / c.med, 2)])
  }
  lines.push(table(rows, [36, 24, 24, 24, 11, 13]))
  lines.push('')

  // Which process holds what: ours has two web processes, the display page's and the content view's.
  const roleStats = (name, r) => stats(results[name].map((x) => (Number.isFinite(x.pss) ? x.roles[r] ?? 0 : NaN)))
  const roleNames = { host: 'UI process (host)', page: "display page's web process", web: 'web process (content view, page)',
    network: 'network process', gpu: 'GPU process', utility: 'utility processes', other: 'other (bwrap, log filter, zygotes)' }
  const prows = [['PSS per process (MiB)', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk']]
  for (const [r, label] of Object.entries(roleNames)) {
    if (!Object.keys(results).some((n) => results[n].some((x) => x.roles[r]))) continue
    prows.push([label, ...['ours', 'floor', 'chromium'].map((n) => fmtStats(roleStats(n, r), 1))])
  }
  const cpuStats = (name, r) => stats(results[name].map((x) => (Number.isFinite(x.cpu) ? x.cpuRoles[r] ?? 0 : NaN)))
  const crows = [['idle CPU per process (%)', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk']]
  for (const [r, label] of Object.entries(roleNames)) {
    if (!Object.keys(results).some((n) => results[n].some((x) => x.cpuRoles[r]))) continue
    crows.push([label, ...['ours', 'floor', 'chromium'].map((n) => fmtStats(cpuStats(n, r), 2))])
  }
  const startedAt = (name, r) => stats(results[name].map((x) => x.started?.[r] ?? NaN))
  prows.push(["display page's web process started (ms)", fmtStats(startedAt('ours', 'page'), 0), '-', '-'])
  prows.push(['web process started (ms)', ...['ours', 'floor'].map((n) => fmtStats(startedAt(n, 'web'), 0)), '-'])
  lines.push(table(prows, [41, 24, 24, 24]))
  lines.push(table(crows, [41, 24, 24, 24]))
  // The second web process: the content view's own, and what the tree costs beyond one view in one web
  // process (the floor), in all and in web processes alone.
  const content = roleStats('ours', 'web').med
  const webs = stats(results.ours.map((x) => (x.roles.page ?? 0) + (x.roles.web ?? 0))).med
  lines.push(`Second web process: the content view's web process ${fmt(content)} MiB; ours' tree - the floor's ` +
    `${fmt(med.pss.o - med.pss.f)} MiB; ours' two web processes - the floor's one ${fmt(webs - roleStats('floor', 'web').med)} MiB ` +
    `(the display page's web process ${fmt(roleStats('ours', 'page').med)} MiB).`)
  lines.push('')

  lines.push(`Rendering mode (same measurements; the GL variant ${MODE_RUNS} runs):`)
  const mrows = [['variant', 'time to page (ms)', 'PSS (MiB)', 'idle CPU (%)']]
  const both = { 'floor (acceleration never, GSK cairo)': results.floor, 'ours (the same choices)': results.ours, ...modes }
  for (const [label, rs] of Object.entries(both)) {
    mrows.push([label, fmtStats(stats(rs.map((r) => r.ttp)), 0), fmtStats(stats(rs.map((r) => r.pss)), 1),
      fmtStats(stats(rs.map((r) => r.cpu)), 2)])
  }
  lines.push(table(mrows, [50, 22, 22, 20]))
  lines.push('')

  checks.push([`time to page <= 1.15 x floor`, med.ttp.o / med.ttp.f <= 1.15, `${fmt(med.ttp.o / med.ttp.f, 2)} x`])
  checks.push([`time to page below Chromium`, med.ttp.o < med.ttp.c, `${fmt(med.ttp.o, 0)} vs ${fmt(med.ttp.c, 0)} ms`])
  checks.push([`memory <= 1.10 x floor`, med.pss.o / med.pss.f <= 1.1, `${fmt(med.pss.o / med.pss.f, 2)} x`])
  checks.push([`memory <= 0.6 x Chromium`, med.pss.o / med.pss.c <= 0.6, `${fmt(med.pss.o / med.pss.c, 2)} x`])
  checks.push([`idle CPU below 0.5 % of one core`, med.cpu.o < 0.5, `median ${fmt(med.cpu.o, 2)} %, max ${fmt(s('ours', 'cpu').max, 2)} %`])
}

// Steadiness: both reload their top-level page; ours at its display page's ticks, which wait for a load
// still under way instead of starting another.
function steadyReport(steady, lines, checks) {
  const so = steady.ours ?? {}, sc = steady.chromium ?? {}
  const rows = [['figure', 'ours', 'Chromium kiosk', 'ours/Chromium']]
  rows.push([`PSS after 10 reloads (MiB)`, fmt(so.pss10), fmt(sc.pss10), fmt(so.pss10 / sc.pss10, 2)])
  rows.push([`PSS after ${RELOADS} reloads (MiB)`, fmt(so.pssN), fmt(sc.pssN), fmt(so.pssN / sc.pssN, 2)])
  rows.push([`growth 10 -> ${RELOADS} (MiB)`, fmt(so.pssN - so.pss10), fmt(sc.pssN - sc.pss10), '-'])
  // Private pages do not move with what other programs on the machine map.
  rows.push([`private (USS) after 10 -> ${RELOADS} (MiB)`, `${fmt(so.uss10)} -> ${fmt(so.ussN)}`, `${fmt(sc.uss10)} -> ${fmt(sc.ussN)}`, '-'])
  rows.push([`growth of private (USS) (MiB)`, fmt(so.ussN - so.uss10), fmt(sc.ussN - sc.uss10), '-'])
  rows.push([`reloads reached / lost`, `${so.count} / ${so.lost}`, `${sc.count} / ${sc.lost}`, '-'])
  rows.push([`gap between reloads min / median / max (ms)`, so.gap ? fmtStats(so.gap, 0) : 'n/a', sc.gap ? fmtStats(sc.gap, 0) : 'n/a', '-'])
  rows.push([`seconds for the reloads`, fmt(so.span / 1000), fmt(sc.span / 1000), '-'])
  rows.push([`renewals / restarts of ours`, `${so.status?.renewals ?? '-'} / ${so.status?.restarts ?? '-'}`, '-', '-'])
  lines.push(`Steadiness: the page reloaded top-level every ${RELOAD_MS} ms (Chromium over its DevTools pipe):`)
  lines.push(table(rows, [44, 24, 24, 13]))
  lines.push('')
  // Without the steadiness part there is nothing to judge, not a miss.
  if (steady.ours) {
    checks.push([`PSS growth 10 -> ${RELOADS} reloads <= 10 MiB`, so.pssN - so.pss10 <= 10, `${fmt(so.pssN - so.pss10)} MiB`])
    checks.push([`no reload lost`, so.lost === 0 && so.count >= RELOADS, `${so.count} reached, ${so.lost} lost`])
  }
}

function microReport(micro, lines, checks) {
  if (micro.size) {
    lines.push('Micro-benchmarks (ns per call, 5 repetitions):')
    const urows = [['benchmark', 'min / median / max', 'ratio to bare decode']]
    for (const [name, times] of micro) {
      const st = stats(times)
      let ratio = ''
      if (name.startsWith('answer/')) {
        const bare = stats(micro.get('bare_decode' + name.slice(6)) ?? [])
        ratio = fmt(st.med / bare.med, 2)
        checks.push([`content answer ${name.slice(6)} <= 1.2 x bare decode`, st.med / bare.med <= 1.2, `${ratio} x`])
      }
      urows.push([name, fmtStats(st, 0), ratio])
    }
    lines.push(table(urows, [52, 34, 20]))
    lines.push('')
  }
}

main().catch((e) => {
  console.error(e)
  process.exit(1)
})
