// Netdata's own dashboard, live, shown by our client and by Chromium kiosk side by side, each on an Xvfb
// of its own at 1280x800: CPU per program in a cgroup of its own, the trees' PSS, our renewals, and the
// frames that are not the dashboard fully drawn. Netdata itself runs on loopback from a configuration
// in a temporary folder; the system's own service, if any, is left alone.
'use strict'

const { spawn } = require('node:child_process')
const fs = require('node:fs')
const http = require('node:http')
const net = require('node:net')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const { cgroupRoot, makeCgroup, cgroupCpuMs, removeCgroup } = require('./lib/cgroup.js')
const { CLIENTS, stop } = require('./lib/clients.js')
const { fmt, table } = require('./lib/stats.js')
const { log } = require('./lib/util.js')
const { Watch } = require('./lib/watch.js')
const { startXvfb, capture, savePpm, x } = require('./lib/xvfb.js')

const NETDATA = '/usr/sbin/netdata'
const SCREEN = { x: 0, y: 0, width: 1280, height: 800 }
const { sleep } = require('./lib/util.js')

// ---- Netdata on loopback ------------------------------------------------------------------------

const freePort = () => new Promise((resolve, reject) => {
  const s = net.createServer()
  s.on('error', reject)
  s.listen(0, '127.0.0.1', () => {
    const { port } = s.address()
    s.close(() => resolve(port))
  })
})

const get = (url) => new Promise((resolve) => {
  const req = http.get(url, (res) => {
    res.resume()
    res.on('end', () => resolve(res.statusCode))
  })
  req.on('error', () => resolve(0))
  req.setTimeout(2000, () => req.destroy())
})

// Its own folders under `dir`; the browser's registry is the agent itself, so that nothing leaves
// loopback, and no anonymous statistics are sent.
function writeConf(dir, port) {
  const d = Object.fromEntries(['etc', 'cache', 'lib', 'log', 'run', 'lock'].map((n) => [n, path.join(dir, n)]))
  for (const p of Object.values(d)) fs.mkdirSync(p, { recursive: true })
  fs.writeFileSync(path.join(d.etc, '.opt-out-from-anonymous-statistics'), '')
  const conf = path.join(d.etc, 'netdata.conf')
  fs.writeFileSync(conf, `[global]
	run as user = root
	hostname = bench
[directories]
	config = ${d.etc}
	cache = ${d.cache}
	lib = ${d.lib}
	home = ${d.lib}
	log = ${d.log}
	run = ${d.run}
	lock = ${d.lock}
[logs]
	debug log = none
	error log = ${path.join(d.log, 'error.log')}
	access log = none
[web]
	bind to = 127.0.0.1:${port}
[registry]
	enabled = yes
	registry to announce = http://127.0.0.1:${port}
[cloud]
	enabled = no
`)
  return { conf, log: d.log }
}

async function startNetdata(dir) {
  if (!fs.existsSync(NETDATA)) throw new Error(`missing ${NETDATA}: bench/run.sh installs Debian's netdata`)
  const port = await freePort()
  const { conf, log } = writeConf(dir, port)
  const out = fs.openSync(path.join(log, 'stderr.log'), 'a')
  const child = spawn(NETDATA, ['-D', '-c', conf], { env: { ...process.env, DO_NOT_TRACK: '1' }, detached: true,
    stdio: ['ignore', out, out] })
  fs.closeSync(out)
  const base = `http://127.0.0.1:${port}`
  let up = false
  for (let i = 0; i < 60 && !up && child.exitCode === null; i++) up = (await get(`${base}/api/v1/info`)) === 200 || (await sleep(500), false)
  // Its collectors register their charts some seconds after it answers: a dashboard loaded before then
  // lays out only those there (the network's, without the CPU's), a lighter page than the one measured.
  let charts = false
  for (let i = 0; i < 120 && up && !charts && child.exitCode === null; i++) {
    charts = (await get(`${base}/api/v1/chart?chart=system.cpu`)) === 200 || (await sleep(500), false)
  }
  if (!up || !charts) {
    await stop(child)
    throw new Error(`netdata did not ${up ? 'chart the CPU' : 'answer'} on ${base}; see ${log}`)
  }
  // The other collectors' charts come within a few seconds of the CPU's.
  await sleep(5000)
  return { child, base }
}

// ---- frames -------------------------------------------------------------------------------------

// How much of two parts of a frame is strongly coloured (every 2nd pixel each way): Netdata draws its
// gauges' arcs and its charts' data in colour on a grey page; its splash and its empty look (gauges at
// "-", charts without data) have neither, a half-drawn one the gauges without the chart. The parts are
// where, in a window at 1280x800, the row of gauges and the CPU chart's plot lie, with room for the page
// to sit some pixels higher (Chromium, without our menu bar) or lower.
const GAUGES = [150, 900, 160, 300], PLOT = [80, 1050, 505, 675]
function coloured(raw, g, [x0, x1, y0, y1]) {
  let all = 0, n = 0
  for (let y = y0; y < Math.min(y1, g.height); y += 2) {
    for (let x = x0; x < Math.min(x1, g.width); x += 2) {
      const i = (y * g.width + x) * 3
      const hi = Math.max(raw[i], raw[i + 1], raw[i + 2]), lo = Math.min(raw[i], raw[i + 1], raw[i + 2])
      all++
      if (hi - lo >= 80 && hi >= 120) n++
    }
  }
  return n / all
}
function frameStats(raw, g) {
  return { gauges: coloured(raw, g, GAUGES), plot: coloured(raw, g, PLOT) }
}

async function fitWindow(display, search) {
  const find = () => x(display, 'xdotool', ['search', '--onlyvisible', ...search]).then((out) => out.trim().split('\n').filter(Boolean).at(-1),
    () => null)
  let id = null
  for (let i = 0; i < 200 && !id; i++) id = (await find()) ?? (await sleep(100), null)
  if (!id) throw new Error(`no window ${search.join(' ')} showed`)
  await x(display, 'xdotool', ['windowmove', id, '0', '0', 'windowsize', id, String(SCREEN.width), String(SCREEN.height)])
}

// ---- the run ------------------------------------------------------------------------------------

async function netdataRun(opts) {
  const { minutes, settleMs, frameDir, tmp } = opts
  fs.mkdirSync(frameDir, { recursive: true })
  const nd = await startNetdata(path.join(tmp, 'netdata'))
  const cgRoot = cgroupRoot()
  const xs = []
  const programs = []
  const result = { minutes, base: nd.base, cgroup: null, programs }
  try {
    // The floor (one WebKitGTK view, our rendering choices) says what WebKitGTK itself costs on the page.
    for (const name of ['ours', 'floor', 'chromium']) {
      const xvfb = await startXvfb()
      xs.push(xvfb)
      const cgroup = makeCgroup(cgRoot, name)
      // The default budget: a value set for other parts does not reach this one.
      // Netdata's dashboard stops updating when its window loses the focus (there is no window manager to
      // give it); told to update always, and with Chromium's notification prompt denied, both draw all along.
      const variant = { url: `${nd.base}/#;update_always=true`, cgroup, env: { VELLMARK_CONTENT_MEMORY_MIB: undefined },
        args: ['--deny-permission-prompts'] }
      const child = CLIENTS[name].start(xvfb.display, nd.base, null, name === 'ours' ? 3600000 : null,
        // The floor takes WebKit's languages from the locale as they are; under a C locale Netdata's dashboard
        // stays on its splash ("invalid language tag: C"), so it is told the language ours tells pages there.
        name === 'floor' ? { ...variant, args: ['--languages=en-US'] } : variant)
      programs.push({ name, display: xvfb.display, cgroup, child, watch: new Watch(child.pid, { pssEveryMs: 1000, ours: name === 'ours' }),
        frames: [], saved: [] })
      // With no window manager neither window fills the screen by itself (Chromium's kiosk window included):
      // both are given the screen's size. Our menu bar stays, as it does in a window.
      const search = { ours: ['--name', '^Vellmark - Display$'], floor: ['--name', '^floor$'], chromium: ['--class', 'chromium'] }
      await fitWindow(xvfb.display, search[name])
    }
    result.cgroup = programs.every((p) => p.cgroup) ? cgRoot : null
    log(`netdata on ${nd.base}; ${programs.map((p) => `${p.name} on ${p.display}`).join(', ')}; CPU counted ` +
      (result.cgroup ? `in a cgroup each under ${cgRoot}` : 'over the trees (no writable cgroup v2)'))

    const shoot = async (p, t, keep) => {
      try {
        const raw = await capture(p.display, SCREEN)
        const f = { t, ...frameStats(raw, SCREEN) }
        f.drawn = drawn(f)
        if (keep) p.frames.push(f)
        const first = keep && p.frames.length === 1
        const bad = keep && !f.drawn && p.saved.filter((s) => !s.drawn && s.file.includes('-run-')).length < 12
        if (first || bad || (!keep && p.saved.length < 16 && Math.round(t / 250) % 4 === 0)) {
          const file = path.join(frameDir, `${p.name}-${keep ? 'run' : 'start'}-${Math.round(t / 1000)}s-${p.saved.length}.ppm`)
          savePpm(file, SCREEN, raw)
          p.saved.push({ file, ...f })
        }
        return f
      } catch (e) {
        log(`netdata: a capture of ${p.name} failed: ${e.message}`)
        return null
      }
    }
    // Both shown the dashboard fully drawn, then a settle; the start is not what is judged.
    const t0 = performance.now()
    const ready = new Set()
    while (ready.size < programs.length && performance.now() - t0 < 180000) {
      const t = performance.now()
      for (const p of programs) if ((await shoot(p, t - t0, false))?.drawn) ready.add(p.name)
      await sleep(Math.max(0, 250 - (performance.now() - t)))
    }
    result.readyAfter = (performance.now() - t0) / 1000
    result.readyAll = ready.size === programs.length
    await sleep(settleMs)

    const start = performance.now()
    for (const p of programs) {
      p.cpu0 = p.cgroup ? cgroupCpuMs(p.cgroup) : NaN
      p.tree0 = p.watch.now()?.cpuMs ?? NaN
      p.status0 = p.child.status?.() ?? null
    }
    const end = start + minutes * 60000
    let tell = start
    while (performance.now() < end && programs.every((p) => p.child.exitCode === null)) {
      const t = performance.now()
      await Promise.all(programs.map((p) => shoot(p, t - start, true)))
      if (t - tell >= 60000) {
        tell = t
        log(`netdata at ${fmt((t - start) / 60000)} min: ` + programs.map((p) => `${p.name} PSS ${fmt(p.watch.samples.at(-1)?.pss)} MiB, ` +
          `frames ${p.frames.length}, not drawn ${p.frames.filter((f) => !f.drawn).length}` +
          (p.child.status ? `, renewals ${p.child.status()?.renewals ?? '?'}` : '')).join('; '))
      }
      await sleep(Math.max(0, 250 - (performance.now() - t)))
    }
    result.ranMinutes = (performance.now() - start) / 60000
    fs.writeFileSync(path.join(frameDir, 'frames.json'), JSON.stringify(Object.fromEntries(programs.map((p) => [p.name, p.frames]))))
    result.finished = result.ranMinutes >= minutes - 0.02
    for (const p of programs) {
      const last = p.watch.now()
      const inside = p.watch.samples.filter((s) => s.t >= start)
      p.cpuMs = p.cgroup ? cgroupCpuMs(p.cgroup) - p.cpu0 : NaN
      p.treeCpuMs = (last?.cpuMs ?? NaN) - p.tree0
      p.pssMean = inside.reduce((sum, s) => sum + s.pss, 0) / inside.length
      p.pssEnd = last?.pss ?? NaN
      p.status = p.child.status?.() ?? null
      p.renewals = p.status ? (p.status.renewals ?? 0) - (p.status0?.renewals ?? 0) : NaN
      p.exited = p.child.exitCode
    }
  } finally {
    for (const p of programs) {
      p.watch.stop()
      await stop(p.child)
      await removeCgroup(p.cgroup)
    }
    await stop(nd.child)
    for (const screen of xs) screen.stop()
  }
  return result
}

// Fully drawn: the gauges and the chart both there. On the frames of netdata-frames/ (at twice their size):
// drawn 7.1 % gauges, 9.5 % plot; half drawn 6.5 % and 0.1 %; the empty look and the splash 0 and 0. On a
// quiet box the CPU gauge's arc is short and the chart's data a low band: 0.4 % and 1.1 % three minutes
// after Netdata's start.
function drawn(f) {
  return f.gauges >= 0.001 && f.plot >= 0.003
}

function netdataReport(r) {
  const [o, f, c] = ['ours', 'floor', 'chromium'].map((n) => r.programs.find((p) => p.name === n))
  const cpu = (p) => (r.cgroup ? p.cpuMs : p.treeCpuMs)
  const pct = (p, ms) => (100 * ms) / (r.ranMinutes * 60000)
  const bad = (p) => p.frames.filter((x) => !x.drawn).length
  const rows = [['Netdata, live', 'ours', 'floor (WebKitGTK)', 'Chromium kiosk', 'ours/Chromium', 'floor/Chromium']]
  // A figure of each program, as `show` writes it, and its ratios to Chromium's.
  const row = (label, value, show = (v) => fmt(v)) => rows.push([label, ...[o, f, c].map((p) => show(value(p), p)),
    fmt(value(o) / value(c), 2), fmt(value(f) / value(c), 2)])
  row(`CPU, ${r.cgroup ? 'cgroup' : 'process tree'} (s, % of a core)`, (p) => cpu(p) / 1000, (v, p) => `${fmt(v)} (${fmt(pct(p, cpu(p)))} %)`)
  if (r.cgroup) row('CPU, processes seen in the tree (s)', (p) => p.treeCpuMs / 1000)
  row('PSS of the tree, mean (MiB)', (p) => p.pssMean)
  row('PSS of the tree, at the end (MiB)', (p) => p.pssEnd)
  rows.push(['renewals in the run / page errors', `${o.renewals} / ${o.status?.page_errors ?? '-'}`, '-', '-', '-', '-'])
  rows.push(['frames every 250 ms / not fully drawn', ...[o, f, c].map((p) => `${p.frames.length} / ${bad(p)}`), '-', '-'])
  const lines = [`Netdata's dashboard (${r.base}/), live, ${fmt(r.ranMinutes)} of ${r.minutes} min, 1280x800, an Xvfb each, ` +
    `after all showed it drawn (${fmt(r.readyAfter, 0)} s${r.readyAll ? '' : ', not all'}) and a settle:`, table(rows, [42, 20, 20, 20, 14, 14])]
  const saved = [o, f, c].flatMap((p) => p.saved.filter((s) => s.file.includes('-run-')).map((s) => `${path.basename(s.file)} ` +
    `(gauges ${fmt(100 * s.gauges, 2)} %, plot ${fmt(100 * s.plot, 2)} %)`))
  if (saved.length) lines.push(`Frames saved: ${saved.join(', ')}`)
  const note = r.finished ? '' : ', not finished'
  const checks = [
    ['netdata: CPU <= 1.0 x Chromium kiosk', cpu(o) <= cpu(c), `${fmt(cpu(o) / cpu(c), 2)} x (the floor ${fmt(cpu(f) / cpu(c), 2)} x)${note}`],
    ['netdata: no renewal, default budget', o.renewals === 0, `${o.renewals} renewals${note}`],
    ['netdata: no frame that is not the page', o.frames.length > 0 && bad(o) === 0, `${bad(o)} of ${o.frames.length} (Chromium ${bad(c)})${note}`],
  ]
  return { lines, checks }
}

module.exports = { netdataRun, netdataReport, frameStats, drawn, fitWindow, startNetdata, SCREEN }
