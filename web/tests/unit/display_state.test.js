// The display's state driven without a view: a plain object, the fake bridge's store and loads.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { Store } from '../../assets/bridge.js'
import { createDisplay, displayState, failureText } from '../../assets/display.js'
import { installFakeBridge } from './fake_bridge.js'

const SAVED = { url: 'https://a.test/', autostart: false, intervalMin: '1', intervalTime: 60000 }

let running = []

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

afterEach(() => {
  running.forEach((d) => d.stop())
  running = []
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function started(initial = SAVED, options = {}) {
  const bridge = installFakeBridge(initial, options)
  const store = await Store.load('store.json', { autoSave: false })
  const state = displayState()
  const display = createDisplay(state, store)
  running.push(display)
  await display.start()
  await flushPromises()
  return { bridge, state, display }
}

describe('display state', () => {
  it('comes up off with the stored settings, and settled', async () => {
    const { state } = await started()
    expect(state).toMatchObject({ ...SAVED, power: false, page: 'home', interval: false, settled: true })
    expect(vi.getTimerCount()).toBe(0)
  })

  it.each([
    { mode: 'normal', autostart: true, power: true },
    { mode: 'recover', autostart: false, power: true },
    { mode: 'off', autostart: true, power: false },
  ])('start mode $mode with autostart $autostart: power $power, stored', async ({ mode, autostart, power }) => {
    const { bridge, state } = await started({ ...SAVED, autostart }, { startMode: mode })
    expect(state.power).toBe(power)
    expect(bridge.saved.power).toBe(power)
    expect(bridge.loads.map((l) => l.url)).toEqual(power ? [SAVED.url] : [])
  })

  it('on: a tick per period, a failure named and retried sooner, a success back at the period', async () => {
    const { bridge, state, display } = await started()
    display.toggle()
    await flushPromises()
    expect(state.page).toBe('iframe')
    bridge.settleLoads({ shown: false, reason: { kind: 'dns' } })
    await flushPromises()
    expect(failureText(state)).toBe('der Name des Servers wurde nicht gefunden.')
    expect(state.period).toBe(30000)

    vi.advanceTimersByTime(30000)
    bridge.settleLoads({ shown: true })
    await flushPromises()
    expect(failureText(state)).toBeNull()
    expect(state.period).toBe(60000)
    expect(bridge.loads).toHaveLength(2)
  })

  it('of several addresses, the failure names the one the host says failed', async () => {
    const url = 'https://a.test/ https://b.test/'
    const { bridge, state, display } = await started({ ...SAVED, url })
    display.toggle()
    await flushPromises()
    expect(bridge.loads.map((l) => l.url)).toEqual([url])
    bridge.settleLoads({ shown: false, reason: { kind: 'refused', address: 'https://b.test/' } })
    await flushPromises()
    expect(state.loadFailure.url).toBe('https://b.test/')
    bridge.settleLoads({ shown: false, reason: { kind: 'refused' } })
    vi.advanceTimersByTime(30000)
    bridge.settleLoads({ shown: false, reason: { kind: 'refused' } })
    await flushPromises()
    expect(state.loadFailure.url).toBe(url)
  })

  it('off: no timer, the start screen, and a late answer changes nothing', async () => {
    const { bridge, state, display } = await started()
    display.toggle()
    await flushPromises()
    display.toggle()
    bridge.settleLoads({ shown: false, reason: { kind: 'refused' } })
    await flushPromises()
    expect(state).toMatchObject({ power: false, page: 'home', interval: false, loadFailure: null })
    expect(vi.getTimerCount()).toBe(0)
    expect(bridge.saved.power).toBe(false)
  })

  it('a push while on asks for the pushed address at once and runs at its period', async () => {
    const { bridge, state, display } = await started()
    display.toggle()
    await flushPromises()
    bridge.entries.set('url', 'https://pushed.test/')
    bridge.entries.set('intervalTime', 10000)
    bridge.emit('store://pushed', { resourceId: 7 })
    await flushPromises()
    expect(bridge.loads.map((l) => l.url)).toEqual([SAVED.url, 'https://pushed.test/'])
    expect(state.period).toBe(10000)
  })

  it('a save stores the form and goes back to the start screen; a refused one stores nothing', async () => {
    const { bridge, state, display } = await started()
    display.goTo('settings')
    Object.assign(state, { url: 'ftp://b.test/', intervalMin: '2' })
    await display.save()
    expect(state).toMatchObject({ page: 'settings', refusedUrl: 'ftp://b.test/', refusedMin: null })
    expect(bridge.saved).toBeNull()

    state.url = 'https://b.test/'
    await display.save()
    expect(state).toMatchObject({ page: 'home', refusedUrl: null, intervalTime: 120000 })
    expect(bridge.saved).toEqual({ ...SAVED, url: 'https://b.test/', intervalMin: '2', intervalTime: 120000 })
  })

  it('stopped, it hears neither Escape nor pushes and leaves no timer', async () => {
    const { bridge, state, display } = await started()
    display.toggle()
    await flushPromises()
    display.stop()
    running = []
    await flushPromises()
    bridge.pressEscape()
    expect(state.power).toBe(true)
    expect(bridge.listening).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
  })
})
