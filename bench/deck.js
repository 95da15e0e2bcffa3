// Real content over many reloads, and the web context's cache models over reloads of a static-file page.
// The driver owns Xvfb, the server and the clients; this module adds the routes and the runs.
'use strict'

const fs = require('node:fs')
const path = require('node:path')
const zlib = require('node:zlib')
const { performance } = require('node:perf_hooks')
const watch = require('./watch.js')

const REVEAL = path.join(__dirname, 'node_modules', 'reveal.js')
// A fixed date in the past: what a static file server sends for a file nobody touches.
const LAST_MODIFIED = 'Mon, 07 Dec 2026 08:00:00 GMT'

// ---- content ------------------------------------------------------------------------------------

// A PNG of the given size, drawn so that it does not compress to nothing: decoded images are one of
// the things that could pile up over reloads.
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    return c >>> 0
  })
  const crc = (buf) => {
    let c = 0xffffffff
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
    return (c ^ 0xffffffff) >>> 0
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8)
    head.writeUInt32BE(data.length, 0)
    head.write(type, 4, 'ascii')
    const tail = Buffer.alloc(4)
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0)
    return Buffer.concat([head, data, tail])
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(width, 0)
  ihdr.writeUInt32BE(height, 4)
  ihdr.set([8, 6, 0, 0, 0], 8)
  const raw = Buffer.alloc((width * 4 + 1) * height)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = y * (width * 4 + 1) + 1 + x * 4
      raw[o] = (x * 7) ^ y
      raw[o + 1] = (y * 5) ^ x
      raw[o + 2] = (x * y) & 0xff
      raw[o + 3] = 255
    }
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))])
}

const IMAGES = { small: png(200, 200), large: png(1024, 1024) }
const LOGO_SVG = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="600" height="180"><rect width="600" height="180" ' +
  'fill="#2a76dd"/><text x="30" y="120" font-size="96" fill="#fff">reveal.js</text></svg>')

// The package's own demo, with autoSlide and loop, the web addresses it loads by itself moved to
// loopback (the benchmark stays off the network; links are left alone), and a beacon once the deck is ready so that a run can tell loads that
// finished from loads that were cut short.
function deckDemo(run, slideMs) {
  const html = fs.readFileSync(path.join(REVEAL, 'demo.html'), 'utf8')
  return html
    .replaceAll('https://static.slid.es/', '/ext/')
    .replaceAll('https://www.slideshare.net/', '/ext/')
    .replaceAll('http://i.giphy.com/', '/ext/')
    .replace('data-background-iframe="https://hakim.se"', 'data-background-iframe="/ext/background.html"')
    .replace('Reveal.initialize({', `Reveal.on('ready', () => fetch('/deckready/${run}', { cache: 'no-store' }));
			Reveal.initialize({ autoSlide: ${slideMs}, loop: true,`)
}

function external(name) {
  if (name.endsWith('.svg')) return ['image/svg+xml', LOGO_SVG]
  if (name.endsWith('.png')) return ['image/png', name.includes('1024') || name.includes('editor') ? IMAGES.large : IMAGES.small]
  return null
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.woff': 'font/woff',
  '.woff2': 'font/woff2', '.ttf': 'font/ttf', '.eot': 'application/vnd.ms-fontobject', '.svg': 'image/svg+xml', '.png': 'image/png' }

// The page the cache models are compared on: what a static file server sends (a Last-Modified, no
// Cache-Control) for a document and its subresources. The document reports its own load time.
function freshPage(run) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Fresh</title>
<link rel="stylesheet" href="/fresh/${run}/style.css"><script src="/fresh/${run}/app.js"></script></head>
<body><h1>Static page</h1><img src="/fresh/${run}/photo.png" width="512" height="512">
<script>addEventListener('load', () => setTimeout(() => {
  const nav = performance.getEntriesByType('navigation')[0]
  fetch('/freshloaded/${run}?ms=' + Math.round(nav ? nav.loadEventEnd - nav.startTime : -1), { cache: 'no-store' })
}))</script></body></html>`
}
const FRESH_CSS = Buffer.from('body{margin:0;font-family:sans-serif;background:#223;color:#eee}h1{padding:2rem}\n'.repeat(40))
const FRESH_JS = Buffer.from(`window.items = ${JSON.stringify(Array.from({ length: 2000 }, (_, i) => ({ i, text: `item ${i}` })))};\n`)

// A page that frames `inner` and replaces the frame every `ms`, for clients with no display page of
// their own: the same work the display page does at each tick.
function framePage(inner, ms) {
  return `<!doctype html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%;overflow:hidden}
iframe{border:0;width:100%;height:100%;display:block}</style></head><body><script>
function tick(){const f=document.createElement('iframe');f.src=${JSON.stringify(inner)};const old=document.querySelector('iframe');
if(old)old.replaceWith(f);else document.body.appendChild(f)}
setInterval(tick,${ms});tick()</script></body></html>`
}

// ---- the routes ---------------------------------------------------------------------------------

// Per run: the document's requests (method, status, time), every request with its body size, and the
// beacons of finished loads.
const seen = new Map()
function record(run) {
  if (!seen.has(run)) seen.set(run, { docs: [], all: [], ready: [], loadMs: [] })
  return seen.get(run)
}

function sendStatic(req, res, rec, type, body) {
  const fresh = req.headers['if-modified-since'] === LAST_MODIFIED
  const status = fresh ? 304 : 200
  res.writeHead(status, { 'Content-Type': type, 'Last-Modified': LAST_MODIFIED, ...(fresh ? {} : { 'Content-Length': body.length }) })
  res.end(fresh || req.method === 'HEAD' ? undefined : body)
  rec?.all.push({ t: performance.now(), status, bytes: fresh || req.method === 'HEAD' ? 0 : body.length })
  return status
}

// Answers the routes of this module; false for any other address.
function serve(req, res, url) {
  const now = performance.now()
  const parts = url.pathname.split('/')
  const [, kind, run] = parts
  const noStore = { 'Cache-Control': 'no-store' }
  const empty = (status) => {
    res.writeHead(status, noStore)
    res.end()
  }
  // A page framing `inner`, replaced at the period the address asks for.
  const frame = (inner) => {
    res.writeHead(200, { 'Content-Type': TYPES['.html'], ...noStore })
    res.end(framePage(inner, Number(url.searchParams.get('ms')) || 1000))
  }
  if (kind === 'deck' && run) {
    const rec = record(run)
    const rel = parts.slice(3).join('/')
    if (rel === 'demo.html') {
      if (req.method === 'GET') rec.docs.push({ t: now, method: req.method, status: 200 })
      const body = Buffer.from(deckDemo(run, Number(url.searchParams.get('slide')) || 1000))
      res.writeHead(200, { 'Content-Type': TYPES['.html'], ...noStore })
      res.end(req.method === 'HEAD' ? undefined : body)
      rec.all.push({ t: now, status: 200, bytes: body.length })
      return true
    }
    const file = path.join(REVEAL, path.normalize(rel))
    if (!file.startsWith(REVEAL + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      empty(404)
      return true
    }
    sendStatic(req, res, rec, TYPES[path.extname(file)] ?? 'application/octet-stream', fs.readFileSync(file))
    return true
  }
  if (kind === 'deckready' && run) {
    record(run).ready.push(now)
    empty(204)
    return true
  }
  if (kind === 'deckframe' && run) {
    frame(`/deck/${run}/demo.html`)
    return true
  }
  if (kind === 'ext') {
    const found = external(url.pathname)
    if (!found) {
      empty(404)
    } else {
      sendStatic(req, res, null, ...found)
    }
    return true
  }
  if (kind === 'fresh' && run) {
    const rec = record(run)
    const name = parts[3]
    const files = { 'index.html': [TYPES['.html'], () => Buffer.from(freshPage(run))], 'style.css': [TYPES['.css'], () => FRESH_CSS],
      'app.js': [TYPES['.js'], () => FRESH_JS], 'photo.png': ['image/png', () => IMAGES.large] }
    if (!files[name]) {
      empty(404)
      return true
    }
    const status = sendStatic(req, res, rec, files[name][0], files[name][1]())
    if (name === 'index.html') rec.docs.push({ t: now, method: req.method, status })
    return true
  }
  if (kind === 'freshloaded' && run) {
    const rec = record(run)
    rec.ready.push(now)
    rec.loadMs.push(Number(url.searchParams.get('ms')))
    empty(204)
    return true
  }
  return false
}

// ---- the runs -----------------------------------------------------------------------------------

// One client showing the deck, reloaded every `periodMs`, until `reloads` ticks (the display page's
// reloads as the server sees them; a renewal's second request is not one): the tree's PSS at the 10th
// and at the last tick (means over the period after the 10th and the one before the last), its highest on the way (sampled every second, so that renewals' peaks show),
// the renewals our client told, the CPU per tick, the ticks lost, and how many loads came to the
// deck's ready event. Progress goes to `opts.progressFile` every minute, so a run cut short at
// `opts.until` (a time of performance.now()) still tells its figures.
async function deckRun(kit, env, name, opts) {
  const { reloads, periodMs, label = name, extraEnv = {}, binary, progressFile, until = Infinity } = opts
  const run = `d${kit.nextRun()}`
  const rec = record(run)
  const address = name === 'ours' ? `${env.base}/deck/${run}/demo.html` : `${env.base}/deckframe/${run}?ms=${periodMs}`
  const ours = name === 'ours' ? watch.startOurs(binary, env.display, address, periodMs, extraEnv) : null
  const child = ours ? ours.child : kit.startAt(name, address, periodMs)
  const w = new watch.Watch(child.pid, { ours: Boolean(ours) })
  const tickTimes = () => watch.ticks(rec.docs.map((d) => d.t), periodMs)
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
    const r = ours ? watch.renewals(ours.lines) : []
    const cpuPerTick = n > 11 ? (cpuN - cpu10) / (n - 1 - 9) : NaN
    return { n, s10, sN, peak, r, cpuPerTick }
  }
  const tell = (what) => {
    const f = figures()
    const text = `${label} ${run} ${what}: tick ${f.n}/${reloads}, PSS ${kit.fmt(f.sN?.pss)} MiB (content ${kit.fmt(f.sN?.content)}), ` +
      `at 10 ${kit.fmt(f.s10?.pss)}, highest ${kit.fmt(f.peak?.pss)} at ${kit.fmt((f.peak?.t - w.t0) / 1000, 0)} s, ` +
      `renewals ${f.r.length}, CPU ${kit.fmt(f.cpuPerTick, 0)} ms/tick, ready ${rec.ready.length}`
    kit.log(text)
    if (progressFile) watch.progress(progressFile, text)
  }
  if (await kit.waitFor(() => count() >= 10, 90000)) {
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
    result.perProcessN = kit.processPss(child.pid)
    result.cpuPerTick = f.cpuPerTick
    result.ready = rec.ready.filter((x) => x <= last + periodMs).length
    result.span = last - rec.docs[0].t
    result.docs = rec.docs.filter((d) => d.t <= last + periodMs).length
    Object.assign(result, watch.lostTicks(t, periodMs))
    result.renewals = f.r.map((x) => ({ ...x, at: (x.t - t10) / 1000 }))
    result.failed = ours ? watch.failedRenewals(ours.lines).length : 0
    result.status = ours?.status() ?? null
    result.minutes = (performance.now() - w.t0) / 60000
    tell(result.finished ? 'done' : 'stopped before the end')
  }
  w.stop()
  await kit.stop(child)
  return result
}

// One client over `ticks` reloads of the static-file page, shown top-level: what reached the server per
// tick.
async function freshRun(kit, env, label, name, variant, { ticks, periodMs }) {
  const run = `f${kit.nextRun()}`
  const rec = record(run)
  const child = kit.startAt(name, `${env.base}/fresh/${run}/index.html`, periodMs, variant)
  const result = { ticks: 0 }
  if (await kit.waitFor(() => rec.ready.length >= 2, 60000)) {
    // The first loads fill the cache; what counts is what the server saw between the end of one
    // load and the end of the load `ticks` later.
    const k = rec.ready.length
    await kit.waitFor(() => rec.ready.length >= k + ticks, ticks * periodMs * 3 + 30000)
    result.pss = kit.treePssMiB(child.pid)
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
    result.loadMs = kit.stats(rec.loadMs.slice(k, k + loads))
    result.unasked = Math.max(0, loads - docs.length)
  }
  await kit.stop(child)
  kit.log(`${label} ${run} fresh: ${JSON.stringify(result)}`)
  return result
}

// One client showing the deck top-level, reloaded every `periodMs`, until `loads` requests of it: the
// tree's PSS (and per process) at the `early`-th and at the last, and the loads that came to ready. For
// ours also its renewals, which replace a content view that outgrew its soft limit.
async function deckMemoryRun(kit, env, label, name, variant, { loads, early, periodMs }) {
  const run = `m${kit.nextRun()}`
  const rec = record(run)
  const child = kit.startAt(name, `${env.base}/deck/${run}/demo.html`, periodMs, variant)
  const count = () => rec.docs.length
  const result = { pssEarly: NaN, pssN: NaN, ussEarly: NaN, ussN: NaN, count: 0, ready: 0 }
  if (await kit.waitFor(() => count() >= early, 60000)) {
    const start = kit.treeMemory(child.pid, name)
    Object.assign(result, { pssEarly: start.pss, ussEarly: start.uss, rolesEarly: start.roles })
    result.series = []
    for (let n = 50; n < loads; n += 50) {
      if (!(await kit.waitFor(() => count() >= n, 50 * periodMs * 3 + 30000))) break
      result.series.push([n, Math.round(kit.treePssMiB(child.pid))])
    }
    await kit.waitFor(() => count() >= loads, loads * periodMs * 3 + 30000)
    const end = kit.treeMemory(child.pid, name)
    Object.assign(result, { pssN: end.pss, ussN: end.uss, rolesN: end.roles })
    result.status = child.status?.()
    result.count = Math.min(count(), loads)
    const last = rec.docs[result.count - 1].t
    result.ready = rec.ready.filter((t) => t <= last).length
    result.span = last - rec.docs[0].t
  }
  await kit.stop(child)
  const roles = (r) => Object.entries(r ?? {}).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')
  kit.log(`${label} ${run} deck memory: ${result.count} loads, ${result.ready} ready, PSS@${early} ${kit.fmt(result.pssEarly)} MiB ` +
    `(${roles(result.rolesEarly)}), PSS@${loads} ${kit.fmt(result.pssN)} MiB (${roles(result.rolesN)}), USS ` +
    `${kit.fmt(result.ussEarly)} -> ${kit.fmt(result.ussN)} MiB; on the way ` +
    `${JSON.stringify(result.series)}; renewals ${result.status?.renewals ?? '-'}`)
  return result
}

// The deck runs side by side, one column each: memory at the 10th tick, at its highest and at the last,
// the renewals, CPU per tick and the ticks. The targets are the caller's (weeks.js).
function deckReport(kit, runs, { reloads, periodMs, title }) {
  const growth = (r) => (100 * (r.pssN - r.pss10)) / r.pss10
  const rows = [['real deck (reveal.js demo)', ...runs.map((r) => r.label)]]
  const row = (what, f) => rows.push([what, ...runs.map((r) => (r.count ? f(r) : 'n/a'))])
  row('ticks reached (of the run\'s)', (r) => `${r.count} / ${reloads}${r.finished ? '' : ', not finished'}`)
  row('tree PSS, period after tick 10 (MiB)', (r) => kit.fmt(r.pss10))
  row('tree PSS, highest after it (MiB)', (r) => `${kit.fmt(r.peak)} (${kit.fmt(r.peak / r.pss10, 2)} x, ${kit.fmt(r.peakAt, 0)} s)`)
  row('tree PSS, period before the last (MiB)', (r) => kit.fmt(r.pssN))
  row('tree PSS, mean after the 10th (MiB)', (r) => kit.fmt(r.meanPss))
  row('growth 10 -> last (%)', (r) => kit.fmt(growth(r)))
  row('content processes at 10 / highest / last', (r) => (r.name === 'ours'
    ? `${kit.fmt(r.content10, 0)} / ${kit.fmt(r.peakContent, 0)} / ${kit.fmt(r.contentN, 0)}` : '-'))
  row('renewals (told / status file / failed)', (r) => (r.name === 'ours'
    ? `${r.renewals.length} / ${r.status?.renewals ?? '?'} / ${r.failed}` : '-'))
  row('CPU of the tree per tick (ms)', (r) => kit.fmt(r.cpuPerTick, 0))
  row('ticks lost / longest gap (ms)', (r) => `${r.lost} / ${kit.fmt(r.longest, 0)}`)
  row('loads at ready / requests of the deck', (r) => `${r.ready} / ${r.docs}`)
  row('minutes', (r) => kit.fmt(r.minutes))
  const lines = [title ?? `Real deck, reloaded every ${periodMs} ms, autoSlide 1 s, loop:`, kit.table(rows, [42, ...runs.map(() => 30)])]
  for (const r of runs) {
    if (r.name !== 'ours' || !r.renewals.length) continue
    const list = r.renewals
    const show = list.length <= 30 ? list : [...list.slice(0, 12), null, ...list.slice(-6)]
    lines.push(`Renewals of ${r.label} (s after the 10th tick: why, old -> fresh MiB)${list.length > 30 ? `, ${list.length} in all` : ''}:`)
    for (const x of show) {
      lines.push(x ? `  ${kit.fmt(x.at, 0).padStart(6)} s  ${x.why}: ${kit.fmt(x.oldMiB, 0)} -> ${kit.fmt(x.freshMiB, 0)}` : '  ...')
    }
    const fresh = kit.stats(list.map((x) => x.freshMiB))
    lines.push(`  fresh view's web process: ${kit.fmt(fresh.min, 0)} / ${kit.fmt(fresh.med, 0)} / ${kit.fmt(fresh.max, 0)} MiB (min / median / max)`)
  }
  return { lines, checks: [] }
}

function freshReport(kit, fresh, { ticks, periodMs }, memory, { loads, early, periodMs: deckMs }) {
  const growth = (m) => (100 * (m.pssN - m.pssEarly)) / m.pssEarly
  // Private pages do not move with what other programs map, but a fork inside the tree (seen in a web
  // process, its heap briefly shared dirty) halves them for a moment; PSS summed over the tree does not
  // move with it, so PSS decides.
  const ussGrowth = (m) => (100 * (m.ussN - m.ussEarly)) / m.ussEarly
  const rows = [['cache model (client)', 'doc asked/tick', 'doc 304', 'unasked', 'requests/tick', 'all 304', 'KiB/tick',
    'load ms min/med/max', 'PSS MiB']]
  for (const [label, r] of Object.entries(fresh)) {
    rows.push([label, kit.fmt(r.docAsked, 2), kit.fmt(r.doc304, 2), String(r.unasked ?? 'n/a'), kit.fmt(r.requests, 2),
      kit.fmt(r.all304, 2), kit.fmt(r.kiB, 1),
      r.loadMs ? `${kit.fmt(r.loadMs.min, 0)} / ${kit.fmt(r.loadMs.med, 0)} / ${kit.fmt(r.loadMs.max, 0)}` : 'n/a', kit.fmt(r.pss)])
  }
  const mrows = [['cache model (client)', `PSS@${early} MiB`, `PSS@${loads} MiB`, 'growth %', `USS@${early} -> @${loads}`,
    'USS growth %', 'web process MiB', 'ready / loads', 'minutes', 'renewals']]
  for (const [label, m] of Object.entries(memory)) {
    const web = (r) => kit.fmt(r?.web)
    mrows.push([label, kit.fmt(m.pssEarly), kit.fmt(m.pssN), kit.fmt(growth(m)), `${kit.fmt(m.ussEarly)} -> ${kit.fmt(m.ussN)}`,
      kit.fmt(ussGrowth(m)), `${web(m.rolesEarly)} -> ${web(m.rolesN)}`, `${m.ready} / ${m.count}`, kit.fmt(m.span / 60000),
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
      `top-level, ${ticks} loads after the first, every ${periodMs} ms:`, kit.table(rows, [40, 15, 8, 8, 14, 8, 9, 20, 8]), '(per tick: the document asked, of it answered 304; unasked: loads ' +
        'with no request for the document; all 304: requests of the tick answered 304)', '',
      `The real deck top-level under each cache model, reloaded every ${deckMs} ms, all clients at once (web process: ` +
      `the content's, the floor's, Chromium's renderers):`, kit.table(mrows, [40, 11, 12, 9, 17, 13, 17, 14, 8, 8]), '',
      `Fresh at every tick (the floor): ${freshModels.map(model).join(', ') || 'none'}; of them the least deck growth ` +
      `(the tree's PSS): ${least ? `${model(least)} (${kit.fmt(growth(memory[least]))} %)` : 'n/a'}.`],
    checks,
  }
}

module.exports = { serve, deckRun, freshRun, deckMemoryRun, deckReport, freshReport, seen }
