// Chromium's page reloaded every `ms` with DevTools' Page.reload (a browser's reload, not bypassing the
// cache), blind to whether the last one finished, as the floor's timer is. Messages on the pipe are JSON
// ended by a NUL; Chromium reads fd 3 and writes fd 4.
'use strict'

const { sleep, log } = require('./util.js')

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

module.exports = { reloadOverPipe }
