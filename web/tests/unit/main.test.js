import { beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from './fake_bridge.js'

beforeEach(() => {
  vi.resetModules()
  document.body.innerHTML = '<div id="app"></div>'
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

describe('page module', () => {
  it('mounts nothing when the store cannot be opened', async () => {
    const bridge = installFakeBridge()
    bridge.failOn('load', 'unknown path')
    await expect(import('../../assets/main.js')).rejects.toBe('unknown path')
    expect(document.getElementById('app').innerHTML).toBe('')
    expect(bridge.calls).toEqual(['load'])
  })

  it('opens "store.json" without automatic saving, then mounts the start screen', async () => {
    const bridge = installFakeBridge()
    const sent = []
    const { invoke } = window[__BRIDGE_GLOBAL__]
    window[__BRIDGE_GLOBAL__] = { ...window[__BRIDGE_GLOBAL__], invoke: (cmd, args) => (sent.push([cmd, args]), invoke(cmd, args)) }
    await import('../../assets/main.js')
    expect(sent[0]).toEqual(['plugin:store|load', { path: 'store.json', options: { autoSave: false } }])
    expect(document.querySelector('#app > .container-home')).not.toBeNull()
    expect(bridge.calls[0]).toBe('load')
  })
})
