// Escape, the start mode the host gives, and settings pushed by another program.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { SAVED, log, start, escape, click, footerText, loadsAsked, failed, unmount } from './page_harness.js'

describe('Escape', () => {
  it('on the settings screen switches on without saving; the re-read replaces the edits', async () => {
    const { bridge, wrapper, vm } = await start(SAVED)
    await click(wrapper, '.icon-settings')
    await wrapper.findAll('input')[2].setValue('https://unsaved.test/')
    escape()
    await flushPromises()

    expect(vm.page).toBe('iframe')
    expect(vm.url).toBe(SAVED.url)
    expect(bridge.entries.get('url')).toBe(SAVED.url)
  })

  it.each([
    { presses: 2, power: false, page: 'home', timers: 0 },
    { presses: 3, power: true, page: 'iframe', timers: 1 },
  ])('pressed $presses times quickly leaves $timers timer(s)', async ({ presses, power, page, timers }) => {
    const { vm } = await start(SAVED)
    for (let i = 0; i < presses; i++) escape()
    await flushPromises()

    expect(vm.power).toBe(power)
    expect(vm.page).toBe(page)
    expect(vi.getTimerCount()).toBe(timers)
  })

  it('keys reaching the page do nothing: the host hands Escape over, so it is not toggled twice', async () => {
    const { vm } = await start(SAVED)
    window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter' }))
    window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Escape' }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(vm.power).toBe(false)
  })
})


describe('start mode from the host', () => {
  it.each([
    { mode: 'normal', autostart: true, power: true },
    { mode: 'normal', autostart: false, power: false },
    { mode: 'off', autostart: true, power: false },
    { mode: 'recover', autostart: false, power: true },
  ])('$mode with autostart $autostart comes up with power $power', async ({ mode, autostart, power }) => {
    const displays = []
    const { bridge, vm } = await start({ ...SAVED, autostart, power: !power }, [], {
      startMode: mode,
      display: (on) => displays.push(on),
    })
    expect(vm.power).toBe(power)
    expect(vm.page).toBe(power ? 'iframe' : 'home')
    // The host keeps the screen lit until it hears otherwise, from a restarted page too.
    expect(displays).toEqual([power])
    if (mode === 'off') {
      expect(bridge.saved).toMatchObject({ power: false })
      expect(log).toHaveBeenCalledWith('power', false)
    }
  })
})

describe('settings pushed by another program', () => {
  const PUSHED = { url: 'https://pushed.test/', autostart: true, intervalMin: '2', intervalTime: 10000 }
  // As the host announces a settings file it has taken in: the store's entries are already the new ones.
  async function push(bridge, values, resourceId = 7) {
    Object.entries(values).forEach(([k, v]) => bridge.entries.set(k, v))
    bridge.emit('store://pushed', { path: '/data/store.json', resourceId })
    await flushPromises()
  }

  it('while on: the pushed address is asked for at once, then at the pushed period', async () => {
    const { bridge, vm } = await start(SAVED)
    escape()
    await flushPromises()
    bridge.settleLoads({ shown: true })
    vi.advanceTimersByTime(30000)
    await push(bridge, PUSHED)

    expect(loadsAsked()).toEqual([SAVED.url, PUSHED.url])
    expect(vm.period).toBe(10000)
    expect(vi.getTimerCount()).toBe(1)
    // The timer started again at the push: its first tick is one new period later.
    vi.advanceTimersByTime(9999)
    expect(loadsAsked()).toHaveLength(2)
    vi.advanceTimersByTime(1)
    expect(loadsAsked()).toEqual([SAVED.url, PUSHED.url, PUSHED.url])

    // The same period again, half way through it: still a new start.
    vi.advanceTimersByTime(5000)
    await push(bridge, { url: 'https://again.test/' })
    expect(loadsAsked()).toHaveLength(4)
    vi.advanceTimersByTime(9999)
    expect(loadsAsked()).toHaveLength(4)
    vi.advanceTimersByTime(1)
    expect(loadsAsked().slice(3)).toEqual(['https://again.test/', 'https://again.test/'])
  })

  it('while off: the start screen shows the pushed values, and nothing is loaded', async () => {
    const { bridge, wrapper, vm } = await start(SAVED)
    expect(bridge.listening).toEqual(['store://pushed'])
    await push(bridge, PUSHED)

    expect(footerText(wrapper)).toBe('2 Minuten | https://pushed.test/')
    expect(vm.power).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
    expect(loadsAsked()).toEqual([])
    unmount(wrapper)
    await flushPromises()
    expect(bridge.listening).toEqual([])
  })

  it.each([
    { typed: 'url', field: 2, value: 'https://typed.test/', form: [true, '2', 'https://typed.test/'] },
    { typed: 'minutes', field: 1, value: '7', form: [true, '7', PUSHED.url] },
    { typed: 'autostart', field: 0, value: false, form: [false, '2', PUSHED.url] },
  ])('what was typed into $typed stays in the form, the rest is pushed, and a save stores both', async ({ field, value, form }) => {
    const { bridge, wrapper, vm } = await start({ ...SAVED, autostart: false })
    await click(wrapper, '.icon-settings')
    const inputs = wrapper.findAll('input')
    if (field === 0) await inputs[0].setValue(true)
    await inputs[field].setValue(value)
    await push(bridge, PUSHED)

    const [box, minutesField, urlField] = wrapper.findAll('input')
    expect([box.element.checked, minutesField.element.value, urlField.element.value]).toEqual(form)
    expect(wrapper.find('.text-small').text()).toBe('aktuell: 10000 Millisekunden')
    expect(vm.page).toBe('settings')

    await click(wrapper, '.icon-save')
    await flushPromises()
    const [autostart, intervalMin, url] = form
    expect(bridge.saved).toEqual({ url, autostart, intervalMin, intervalTime: Number(intervalMin) * 60000 })
    // Saved, nothing is typed any more: the next push fills every field.
    await push(bridge, { ...PUSHED, url: 'https://later.test/' })
    expect(vm.url).toBe('https://later.test/')
  })

  it('a switch-on reads everything anew: what was typed before it does not outlast it', async () => {
    const { bridge, wrapper, vm } = await start(SAVED)
    await click(wrapper, '.icon-settings')
    await wrapper.findAll('input')[2].setValue('https://typed.test/')
    escape()
    await flushPromises()
    escape()
    await push(bridge, PUSHED)
    expect(vm.url).toBe(PUSHED.url)
  })

  it.each([
    { name: 'another store', resourceId: 8, failure: null },
    { name: 'a failed read', resourceId: 7, failure: 'get url' },
  ])('$name changes nothing', async ({ resourceId, failure }) => {
    const { bridge, wrapper, vm } = await start(SAVED)
    escape()
    await flushPromises()
    if (failure) bridge.failOn(failure)
    await push(bridge, PUSHED, resourceId)
    expect(loadsAsked()).toEqual([SAVED.url])
    expect(vm.period).toBe(60000)
    escape()
    await flushPromises()
    expect(footerText(wrapper)).toBe(`1 Minuten | ${SAVED.url}`)
  })
})
