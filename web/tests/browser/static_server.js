// A loopback server for the built page. Misses fall back to the index page, as the host answers them.
// "/__content" is the page the display frames; the server counts how often it is asked for.
import { readFile } from 'node:fs/promises'
import { createServer } from 'node:http'
import { extname, join, normalize } from 'node:path'

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.ttf': 'application/font-sfnt',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
}

const CONTENT = `<!doctype html><html lang="de"><body style="margin:0;display:grid;place-items:center;height:100vh;
background:#1e2b31;color:#fff;font:24px sans-serif"><p>Inhalt der Anzeige</p></body></html>`

export async function serve(root) {
  let contentRequests = 0
  const waiters = []

  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname)
    if (path === '/__content') {
      contentRequests++
      waiters.filter((w) => contentRequests >= w.count).forEach((w) => w.resolve())
      response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' })
      response.end(CONTENT)
      return
    }
    const file = normalize(path === '/' ? '/index.html' : path)
    let body
    let type
    try {
      body = await readFile(join(root, file))
      type = TYPES[extname(file)] ?? 'application/octet-stream'
    } catch {
      body = await readFile(join(root, 'index.html'))
      type = 'text/html'
    }
    response.writeHead(200, { 'Content-Type': type })
    response.end(body)
  })

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    get contentRequests() {
      return contentRequests
    },
    waitForContentRequests(count, timeoutMs) {
      if (contentRequests >= count) return Promise.resolve()
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`only ${contentRequests} content requests`)), timeoutMs)
        waiters.push({ count, resolve: () => (clearTimeout(timer), resolve()) })
      })
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  }
}
