// Runs in the page before its scripts (via addInitScript), in place of the host's page bridge:
// an in-memory store that answers at once. Like the host, it installs itself in the top frame only,
// under the host's global name `name`. Content loads are noted in `window.__standIn.loads` and
// answered at once with `contentAnswer`, which `window.__standIn.answerWith` changes.
export function installStandIn({ name, entries, failLoad = false, contentAnswer = { shown: true } }) {
  if (window !== window.top) return
  const values = new Map(Object.entries(entries))
  const answer = (cmd, args) => {
    switch (cmd) {
      case 'plugin:store|load':
        if (failLoad) throw 'unknown path'
        return 1
      case 'plugin:store|get':
        return values.has(args.key) ? [values.get(args.key), true] : [null, false]
      case 'plugin:store|set':
        values.set(args.key, args.value)
        return null
      case 'plugin:store|save':
        return null
      default:
        throw `Command ${cmd} not found`
    }
  }
  const invoke = (cmd, args = {}) => {
    try {
      return Promise.resolve(answer(cmd, JSON.parse(JSON.stringify(args))))
    } catch (error) {
      return Promise.reject(error)
    }
  }
  let nextId = 1
  const loads = []
  let contentNext = contentAnswer
  window.__standIn = { loads, answerWith: (next) => (contentNext = next) }
  // The host takes Escape before the page sees it and hands it to the page's handler.
  let escapeHandler = null
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return
    event.stopPropagation()
    if (escapeHandler) escapeHandler()
  }, true)
  Object.defineProperty(window, name, {
    value: Object.freeze({
      invoke, transformCallback: () => nextId++, unregisterCallback: () => {},
      startMode: 'normal', onEscape: (fn) => (escapeHandler = fn),
      display: () => {},
      content: (url) => (loads.push(String(url)), Promise.resolve(contentNext)),
    }),
  })
}
