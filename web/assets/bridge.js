// Page-side wrappers over the page bridge that the host installs before any page script runs.

function bridge() {
  return window[__BRIDGE_GLOBAL__]
}

export function invoke(cmd, args = {}, options) {
  return bridge().invoke(cmd, args, options)
}

// How the host wants the display to come up in this load: "normal", "off" or "recover".
export function startMode() {
  return bridge().startMode ?? 'normal'
}

// The host captures Escape before any document sees it and calls `handler` once per press.
export function onEscape(handler) {
  bridge().onEscape?.(handler)
}

export function transformCallback(callback, once = false) {
  return bridge().transformCallback(callback, once)
}

export class Resource {
  constructor(rid) {
    this.rid = rid
  }

  async close() {
    await invoke('plugin:resources|close', { rid: this.rid })
  }
}

export async function listen(event, handler) {
  const callbackId = transformCallback(handler)
  const eventId = await invoke('plugin:event|listen', {
    event,
    target: { kind: 'Any' },
    handler: callbackId,
  })
  return async () => {
    bridge().unregisterCallback(callbackId)
    await invoke('plugin:event|unlisten', { event, eventId })
  }
}

export class Store extends Resource {
  static async load(path, options) {
    const rid = await invoke('plugin:store|load', { path, options })
    return new Store(rid)
  }

  async get(key) {
    const [value, exists] = await invoke('plugin:store|get', { rid: this.rid, key })
    return exists ? value : undefined
  }

  async set(key, value) {
    await invoke('plugin:store|set', { rid: this.rid, key, value })
  }

  async save() {
    await invoke('plugin:store|save', { rid: this.rid })
  }
}

// Tells the host whether the display is on.
export function reportDisplay(on) {
  bridge().display?.(on)
}

// Asks the host for a fresh load of `url` in its content view, telling it the display's `period` (ms)
// between ticks. Settles once that load is on screen or has failed: { shown: true }, or
// { shown: false, reason: { kind, status, text } }; rejects only when the message cannot reach the
// host. A host without a content view cannot show anything.
export function showContent(url, period) {
  const content = bridge().content
  if (!content) return Promise.resolve({ shown: false, reason: { kind: 'failed', text: 'the host has no content view' } })
  return new Promise((resolve) => resolve(content(url, period)))
}
