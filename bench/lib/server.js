// The loopback HTTP server the clients' pages come from. Every request of /page/<run> is stamped in
// `hits`; /frame/<run>?ms=N frames it and replaces the frame every N ms, what the display page did before
// the content view, for comparisons by hand. Each part's routes come after: a function of
// (req, res, url, hits) that answers and returns true, or returns false for an address not its own.
'use strict'

const http = require('node:http')
const { performance } = require('node:perf_hooks')

// A page that frames `inner` and replaces the frame every `ms`, for clients with no display page of
// their own: the same work the display page does at each tick.
function framePage(inner, ms) {
  return `<!doctype html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%;overflow:hidden}
iframe{border:0;width:100%;height:100%;display:block}</style></head><body><script>
function tick(){const f=document.createElement('iframe');f.src=${JSON.stringify(inner)};const old=document.querySelector('iframe');
if(old)old.replaceWith(f);else document.body.appendChild(f)}
setInterval(tick,${ms});tick()</script></body></html>`
}

function startServer(routes = []) {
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
    } else if (routes.some((route) => route(req, res, url, hits))) {
      // a part's own
    } else if (kind === 'frame' && run) {
      res.writeHead(200, headers)
      res.end(framePage(`/page/${run}`, Number(url.searchParams.get('ms')) || 1000))
    } else {
      res.writeHead(404, headers)
      res.end()
    }
  })
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port, base: `http://127.0.0.1:${server.address().port}`, hits }))
  })
}

module.exports = { startServer, framePage }
