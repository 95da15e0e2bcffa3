// A stand-in for the host's page bridge: an in-memory store that carries out requests at once,
// in the order they are issued, and refuses chosen requests. Content loads stay pending until the
// test settles them; `content: false` stands for a host without a content view. Event listeners are
// kept apart from the store requests in `calls`; `emit` delivers an event to them as the host does.

export function installFakeBridge(initial = {}, { startMode = 'normal', display, content = true } = {}) {
  const entries = new Map(Object.entries(initial))
  const calls = []
  const failures = []
  const callbacks = new Map()
  let nextCallback = 1
  // eventId -> { event, handler }
  const listeners = new Map()
  let saved = null
  let escapeHandler = null
  // Every content load asked for, in order: { url, period, resolve, reject, settled }.
  const loads = []

  function loadContent(url, period) {
    return new Promise((resolve, reject) => {
      const load = { url, period, settled: false }
      load.resolve = (value) => ((load.settled = true), resolve(value))
      load.reject = (error) => ((load.settled = true), reject(error))
      loads.push(load)
    })
  }

  function describe(cmd, args) {
    const name = cmd.replace(/^plugin:store\|/, '')
    if (name === 'get') return `get ${args.key}`
    if (name === 'set') return `set ${args.key} ${JSON.stringify(args.value)}`
    return name
  }

  function carryOut(cmd, args) {
    switch (cmd) {
      case 'plugin:store|load':
        return 7
      case 'plugin:store|get':
        return entries.has(args.key) ? [entries.get(args.key), true] : [null, false]
      case 'plugin:store|set':
        if (!('value' in args)) throw `invalid args \`value\` for command \`set\`: command set missing required key value`
        entries.set(args.key, args.value)
        return null
      case 'plugin:store|save':
        saved = Object.fromEntries(entries)
        return null
      case 'plugin:event|listen':
        listeners.set(40 + args.handler, { event: args.event, handler: args.handler })
        return 40 + args.handler
      case 'plugin:event|unlisten':
        listeners.delete(args.eventId)
        return null
      case 'plugin:resources|close':
        return null
      default:
        throw `Command ${cmd} not found`
    }
  }

  function invoke(cmd, args = {}) {
    // Arguments reach the host as JSON text: undefined members vanish, NaN becomes null.
    const sent = JSON.parse(JSON.stringify(args))
    if (cmd.startsWith('plugin:event|')) return Promise.resolve(carryOut(cmd, sent))
    const request = describe(cmd, sent)
    calls.push(request)
    const failure = failures.find((f) => f.request === request || f.request === request.split(' ').slice(0, 2).join(' '))
    if (failure) return Promise.reject(failure.error)
    try {
      return Promise.resolve(carryOut(cmd, sent))
    } catch (error) {
      return Promise.reject(error)
    }
  }

  window[__BRIDGE_GLOBAL__] = Object.freeze({
    invoke,
    transformCallback(fn, once = false) {
      const id = nextCallback++
      callbacks.set(id, { fn, once })
      return id
    },
    unregisterCallback(id) {
      callbacks.delete(id)
    },
    startMode,
    onEscape(fn) {
      escapeHandler = fn
    },
    display,
    ...(content ? { content: loadContent } : {}),
  })

  return {
    entries,
    calls,
    callbacks,
    get saved() {
      return saved
    },
    // request: "get url", "set power", "save", ... ; every later matching request is refused.
    failOn(request, error = 'store request failed') {
      failures.push({ request, error })
    },
    // The events the page listens to.
    get listening() {
      return [...listeners.values()].map((l) => l.event)
    },
    // As the host delivers an application event: { event, id, payload } to each listener's callback.
    emit(event, payload) {
      for (const [id, l] of listeners) {
        if (l.event === event) callbacks.get(l.handler)?.fn({ event, id, payload })
      }
    },
    // As the host does for each press of Escape.
    pressEscape() {
      if (escapeHandler) escapeHandler()
    },
    clearFailures() {
      failures.length = 0
    },
    clearCalls() {
      calls.length = 0
    },
    loads,
    // Settles every load still pending with the host's answer, or rejects them as a lost transport.
    settleLoads(answer) {
      loads.filter((l) => !l.settled).forEach((l) => l.resolve(answer))
    },
    failLoads(error) {
      loads.filter((l) => !l.settled).forEach((l) => l.reject(error))
    },
  }
}
