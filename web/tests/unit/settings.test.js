import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { Store } from '../../assets/bridge.js'
import { checkForm, onPushed, readSettings, storeForm, storePeriodAndSave, storePower } from '../../assets/settings.js'
import { installFakeBridge } from './fake_bridge.js'

const SAVED = { url: 'https://a.test/', autostart: true, intervalMin: '2', intervalTime: 120000 }

async function opened(initial = {}, failures = []) {
  const bridge = installFakeBridge(initial)
  failures.forEach((f) => bridge.failOn(f))
  const store = await Store.load('store.json', { autoSave: false })
  bridge.clearCalls()
  return { bridge, store }
}

describe('reading the settings', () => {
  it('reads the four in order and hands over what is absent or unusable as the defaults', async () => {
    const { bridge, store } = await opened({ intervalTime: null })
    const taken = []
    await readSettings(store, (name, value) => taken.push([name, value]))
    expect(bridge.calls).toEqual(['get url', 'get autostart', 'get intervalMin', 'get intervalTime'])
    expect(taken).toEqual([['url', ''], ['autostart', false], ['intervalMin', ''], ['intervalTime', 5000]])
  })

  it('a failed read ends the reading there, with the earlier values taken', async () => {
    const { store } = await opened(SAVED, ['get intervalMin'])
    const taken = {}
    await expect(readSettings(store, (name, value) => (taken[name] = value))).rejects.toBe('store request failed')
    expect(taken).toEqual({ url: SAVED.url, autostart: true })
  })
})

describe('the form', () => {
  it.each([
    { form: { url: 'https://a.test/', intervalMin: '1' }, period: 60000, minutesRefused: false, urlRefused: false },
    { form: { url: '', intervalMin: '' }, period: null, minutesRefused: false, urlRefused: false },
    { form: { url: 'file:///etc/passwd', intervalMin: '0' }, period: null, minutesRefused: true, urlRefused: true },
    { form: { url: 'https://a.test/', intervalMin: 'abc' }, period: null, minutesRefused: true, urlRefused: false },
  ])('$form.url with $form.intervalMin minutes', ({ form, ...expected }) => {
    expect(checkForm(form)).toEqual(expected)
  })

  it('stores the three fields in order, then the period and the save together', async () => {
    const { bridge, store } = await opened()
    await storeForm(store, { url: SAVED.url, autostart: true, intervalMin: '2' })
    await storePeriodAndSave(store, 120000)
    expect(bridge.calls).toEqual(['set url "https://a.test/"', 'set autostart true', 'set intervalMin "2"', 'set intervalTime 120000', 'save'])
    expect(bridge.saved).toEqual(SAVED)
  })

  it('without a period only the save is asked for', async () => {
    const { bridge, store } = await opened(SAVED)
    await storePeriodAndSave(store, null)
    expect(bridge.calls).toEqual(['save'])
  })

  it('a failed set ends the form\'s save there', async () => {
    const { bridge, store } = await opened({}, ['set autostart'])
    await expect(storeForm(store, { url: SAVED.url, autostart: true, intervalMin: '2' })).rejects.toBe('store request failed')
    expect(bridge.calls).toEqual(['set url "https://a.test/"', 'set autostart true'])
  })
})

describe('the switch', () => {
  it.each([[[]], [['set power']], [['save']]])('is stored and saved, and a failure (%j) is no error', async (failures) => {
    const { bridge, store } = await opened({}, failures)
    storePower(store, true)
    await flushPromises()
    expect(bridge.calls).toEqual(['set power true', 'save'])
    expect(bridge.entries.get('power')).toBe(failures.includes('set power') ? undefined : true)
  })
})

describe('pushes', () => {
  it('calls the handler for this store\'s pushes only, until it stops listening', async () => {
    const { bridge, store } = await opened()
    let heard = 0
    const stop = await onPushed(store, () => heard++)
    bridge.emit('store://pushed', { resourceId: 8 })
    bridge.emit('store://pushed', { resourceId: 7 })
    expect(heard).toBe(1)
    await stop()
    bridge.emit('store://pushed', { resourceId: 7 })
    expect(heard).toBe(1)
    expect(bridge.listening).toEqual([])
  })

  it('settles to null when the host will not listen', async () => {
    const { store } = await opened()
    window[__BRIDGE_GLOBAL__] = { ...window[__BRIDGE_GLOBAL__], invoke: () => Promise.reject('no events here') }
    await expect(onPushed(store, () => {})).resolves.toBeNull()
  })
})
