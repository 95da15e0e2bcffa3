import { describe, expect, it } from 'vitest'
import { Resource, Store, invoke, listen, showContent } from '../../assets/bridge.js'
import { installFakeBridge } from './fake_bridge.js'

describe('bridge client', () => {
  it.each([
    { stored: { k: 'text' }, expected: 'text' },
    { stored: { k: null }, expected: null },
    { stored: { k: false }, expected: false },
    { stored: {}, expected: undefined },
  ])('get turns the reply for $stored into $expected', async ({ stored, expected }) => {
    installFakeBridge(stored)
    const store = await Store.load('store.json', { autoSave: false })
    expect(await store.get('k')).toBe(expected)
  })

  it('sends the store commands with the resource id', async () => {
    const bridge = installFakeBridge()
    const calls = []
    const { invoke: real } = window[__BRIDGE_GLOBAL__]
    window[__BRIDGE_GLOBAL__] = { ...window[__BRIDGE_GLOBAL__], invoke: (cmd, args) => (calls.push([cmd, args]), real(cmd, args)) }
    const store = await Store.load('store.json', { autoSave: false })
    await store.set('url', 'x')
    await store.save()
    await store.close()
    expect(calls).toEqual([
      ['plugin:store|load', { path: 'store.json', options: { autoSave: false } }],
      ['plugin:store|set', { rid: 7, key: 'url', value: 'x' }],
      ['plugin:store|save', { rid: 7 }],
      ['plugin:resources|close', { rid: 7 }],
    ])
    expect(store).toBeInstanceOf(Resource)
    expect(bridge.saved).toEqual({ url: 'x' })
  })

  it('passes rejections through as the error text', async () => {
    const bridge = installFakeBridge()
    bridge.failOn('load', 'unknown path')
    await expect(Store.load('store.json')).rejects.toBe('unknown path')
    await expect(invoke('greet')).rejects.toBe('Command greet not found')
  })

  it('listen registers a callback and its unlisten function releases it', async () => {
    const bridge = installFakeBridge()
    const calls = []
    const { invoke: real } = window[__BRIDGE_GLOBAL__]
    window[__BRIDGE_GLOBAL__] = { ...window[__BRIDGE_GLOBAL__], invoke: (cmd, args) => (calls.push([cmd, args]), real(cmd, args)) }
    const unlisten = await listen('store://change', () => {})
    const [id] = bridge.callbacks.keys()
    await unlisten()
    expect(calls).toEqual([
      ['plugin:event|listen', { event: 'store://change', target: { kind: 'Any' }, handler: id }],
      ['plugin:event|unlisten', { event: 'store://change', eventId: 40 + id }],
    ])
    expect(bridge.callbacks.size).toBe(0)
  })

  it('showContent hands the host\'s answer through; a host without a content view has failed', async () => {
    const bridge = installFakeBridge()
    const asked = showContent('https://a.test/')
    expect(bridge.loads.map((l) => l.url)).toEqual(['https://a.test/'])
    bridge.settleLoads({ shown: false, reason: { kind: 'http', status: 503, text: '' } })
    await expect(asked).resolves.toEqual({ shown: false, reason: { kind: 'http', status: 503, text: '' } })

    const lost = showContent('https://a.test/')
    bridge.failLoads('transport gone')
    await expect(lost).rejects.toBe('transport gone')

    installFakeBridge({}, { content: false })
    await expect(showContent('https://a.test/')).resolves.toMatchObject({ shown: false, reason: { kind: 'failed' } })
  })
})
