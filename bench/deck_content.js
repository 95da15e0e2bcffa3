// The deck's and the cache models' content and routes on the bench's server: reveal.js's own demo,
// a static-file page, generated images; per run, what the server saw of each client's loads.
'use strict'

const fs = require('node:fs')
const path = require('node:path')
const zlib = require('node:zlib')
const { performance } = require('node:perf_hooks')
const { framePage } = require('./lib/server.js')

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

module.exports = { serve, record, seen }
