// The page as the operator and the host see it: its screens and the loads it asks for.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { SAVED, READS, log, start, escape, click, loadsAsked, message, failed, reach } from './page_harness.js'

describe('state table', () => {
  const rows = [
    {
      from: 'home', event: 'power button', act: (w) => click(w, '.power'),
      to: 'iframe', power: true, timers: 1, requests: ['set power true', 'save', ...READS],
    },
    {
      from: 'home', event: 'Escape', act: escape,
      to: 'iframe', power: true, timers: 1, requests: ['set power true', 'save', ...READS],
    },
    {
      from: 'home', event: 'settings button', act: (w) => click(w, '.icon-settings'),
      to: 'settings', power: false, timers: 0, requests: [],
    },
    {
      from: 'settings', event: 'back button', act: (w) => click(w, '.icon-back'),
      to: 'home', power: false, timers: 0, requests: [],
    },
    {
      from: 'settings', event: 'save button', act: (w) => click(w, '.icon-save'),
      to: 'home', power: false, timers: 0,
      requests: ['set url "http://127.0.0.1:8123/board"', 'set autostart false', 'set intervalMin "1"', 'set intervalTime 60000', 'save'],
    },
    {
      from: 'settings', event: 'Escape', act: escape,
      to: 'iframe', power: true, timers: 1, requests: ['set power true', 'save', ...READS],
    },
    {
      from: 'iframe', event: 'Escape', act: escape,
      to: 'home', power: false, timers: 0, requests: ['set power false', 'save'],
    },
  ]

  it.each(rows)('$from + $event → $to', async ({ from, act, to, power, timers, requests }) => {
    const { bridge, wrapper, vm } = await start(SAVED)
    await reach[from](wrapper)
    bridge.clearCalls()

    await act(wrapper)
    await flushPromises()

    expect(vm.page).toBe(to)
    expect(vm.power).toBe(power)
    expect(vi.getTimerCount()).toBe(timers)
    expect(Boolean(vm.interval)).toBe(timers === 1)
    expect(bridge.calls).toEqual(requests)
    expect(wrapper.findAll('.container')).toHaveLength(1)
    if ('power' in Object.fromEntries(bridge.entries)) expect(bridge.saved.power).toBe(power)
  })

  it('starts off on the start screen after reading the four settings in order', async () => {
    const { bridge, vm } = await start(SAVED)
    expect(bridge.calls).toEqual(['load', ...READS])
    expect(vm.$data).toMatchObject({ page: 'home', power: false, interval: false, ...SAVED })
    expect(log.mock.calls).toEqual([[false]])
  })
})

describe('content loads', () => {
  // Switched on, the first tick's load asked for and still unanswered.
  async function showing(stored = SAVED) {
    const started = await start(stored)
    await reach.iframe()
    return started
  }

  it('each tick asks the host for a fresh load of the address, answered or not', async () => {
    const { bridge, vm } = await showing()
    expect(loadsAsked()).toEqual([SAVED.url])
    const first = vm.iframeUpdate
    vi.advanceTimersByTime(60000)
    await flushPromises()
    expect(vm.iframeUpdate).toBe(!first)
    bridge.settleLoads({ shown: true })
    vi.advanceTimersByTime(60000)
    await flushPromises()
    expect(loadsAsked()).toEqual([SAVED.url, SAVED.url, SAVED.url])
    // The host hears the display's period, not the spacing of its calls, which a retry shortens.
    expect(bridge.loads.map((l) => l.period)).toEqual([60000, 60000, 60000])
  })

  it('the period follows the answers: the retry period after a failure, the own one after a success', async () => {
    const { bridge, wrapper, vm } = await showing()
    bridge.settleLoads({ shown: true })
    await flushPromises()
    expect(vm.period).toBe(60000)

    vi.advanceTimersByTime(60000)
    bridge.settleLoads(failed('timeout'))
    await flushPromises()
    expect(vm.period).toBe(30000)
    expect(vi.getTimerCount()).toBe(1)
    // The host keeps the page it showed: the content screen stays empty under it.
    expect(message(wrapper)).toBeNull()

    vi.advanceTimersByTime(30000)
    await flushPromises()
    expect(loadsAsked()).toHaveLength(3)
    bridge.settleLoads({ shown: true })
    await flushPromises()
    expect(vm.period).toBe(60000)
    expect(vi.getTimerCount()).toBe(1)
    vi.advanceTimersByTime(59999)
    expect(loadsAsked()).toHaveLength(3)
    vi.advanceTimersByTime(1)
    expect(loadsAsked()).toHaveLength(4)
  })

  it('never asks more often than the configured period', async () => {
    const { bridge, vm } = await showing({ ...SAVED, intervalTime: 10000 })
    bridge.settleLoads(failed('refused'))
    await flushPromises()
    expect(vm.period).toBe(10000)
  })

  const LEAD = 'Die Seite konnte nicht geladen werden: '
  it.each([
    { kind: 'refused', answer: failed('refused'), reason: 'der Server hat die Verbindung abgelehnt.' },
    { kind: 'dns', answer: failed('dns'), reason: 'der Name des Servers wurde nicht gefunden.' },
    { kind: 'tls', answer: failed('tls'), reason: 'die sichere Verbindung zum Server ist gescheitert.' },
    { kind: 'http', answer: failed('http', { status: 503 }), reason: 'der Server antwortete mit dem Status 503.' },
    { kind: 'timeout', answer: failed('timeout'), reason: 'der Server hat nicht rechtzeitig geantwortet.' },
    { kind: 'network', answer: failed('network'), reason: 'es besteht keine Verbindung zum Server.' },
    { kind: 'failed', answer: failed('failed', { text: 'Unacceptable TLS certificate' }), reason: 'Unacceptable TLS certificate' },
    { kind: 'failed without a text', answer: failed('failed'), reason: 'unbekannter Fehler.' },
    { kind: 'a kind the page does not know', answer: failed('gremlins', { text: 'Gremlins' }), reason: 'Gremlins' },
    { kind: 'an answer without a reason', answer: { shown: false }, reason: 'unbekannter Fehler.' },
  ])('a failure ($kind) before anything was shown is named, and retried sooner', async ({ answer, reason }) => {
    const { bridge, wrapper, vm } = await showing()
    bridge.settleLoads(answer)
    await flushPromises()
    expect(message(wrapper)).toEqual([LEAD + reason, SAVED.url])
    expect(vm.period).toBe(30000)
  })

  it('a lost transport counts as a failure with its text', async () => {
    const { bridge, wrapper, vm } = await showing()
    bridge.failLoads('transport gone')
    await flushPromises()
    expect(message(wrapper)).toEqual([LEAD + 'transport gone', SAVED.url])
    expect(vm.period).toBe(30000)
  })

  it.each(['off', 'superseded'])('"%s" changes nothing: no message, the same period', async (kind) => {
    const { bridge, wrapper, vm } = await showing()
    bridge.settleLoads(failed(kind))
    await flushPromises()
    expect(message(wrapper)).toBeNull()
    expect(vm.period).toBe(60000)
  })

  it('the message shows only while nothing has been shown since the switch-on', async () => {
    const { bridge, wrapper } = await showing()
    expect(message(wrapper)).toBeNull()
    bridge.settleLoads(failed('dns'))
    await flushPromises()
    expect(message(wrapper)).not.toBeNull()

    vi.advanceTimersByTime(30000)
    bridge.settleLoads({ shown: true })
    await flushPromises()
    expect(message(wrapper)).toBeNull()
    vi.advanceTimersByTime(60000)
    bridge.settleLoads(failed('dns'))
    await flushPromises()
    expect(message(wrapper)).toBeNull()

    // A new switch-on starts over: nothing of it has been shown yet.
    escape()
    escape()
    await flushPromises()
    bridge.settleLoads(failed('refused'))
    await flushPromises()
    expect(message(wrapper)?.[0]).toBe(LEAD + 'der Server hat die Verbindung abgelehnt.')
  })

  const LATE = [
    { answer: { shown: true }, name: 'success' },
    { answer: failed('refused'), name: 'failure' },
  ]

  it.each(LATE)('a $name answered after the switch-off changes nothing', async ({ answer }) => {
    const { bridge, wrapper, vm } = await showing()
    escape()
    bridge.settleLoads(answer)
    await flushPromises()
    expect(vm.$data).toMatchObject({ power: false, page: 'home', interval: false, loadShown: false, loadFailure: null })
    expect(vi.getTimerCount()).toBe(0)

    escape()
    await flushPromises()
    expect(message(wrapper)).toBeNull()
    expect(vm.period).toBe(60000)
  })

  it.each(LATE)('a $name answered after a newer switch-on changes nothing', async ({ answer }) => {
    const { bridge, wrapper, vm } = await showing()
    escape()
    escape()
    await flushPromises()
    const [older, newer] = bridge.loads
    older.resolve(answer)
    await flushPromises()
    expect(message(wrapper)).toBeNull()
    expect(vm.period).toBe(60000)
    // Had the older success counted, this failure would be hidden under a shown page.
    newer.resolve(failed('tls'))
    await flushPromises()
    expect(message(wrapper)?.[0]).toBe(LEAD + 'die sichere Verbindung zum Server ist gescheitert.')
  })

  it('a host without a content view: the display still runs, and says the page was not shown', async () => {
    const { wrapper, vm } = await start(SAVED, [], { content: false })
    escape()
    await flushPromises()
    expect(vm.page).toBe('iframe')
    expect(message(wrapper)?.[0]).toMatch(/^Die Seite konnte nicht geladen werden: ./)
    expect(vi.getTimerCount()).toBe(1)
  })
})

describe('the display state for the host', () => {
  it('the host hears the state the display comes up in, and every switch, before the load it asks for', async () => {
    const heard = []
    await start(SAVED, [], { display: (on) => heard.push(on) })
    escape()
    await flushPromises()
    heard.push(...loadsAsked())
    escape()
    expect(heard).toEqual([false, true, SAVED.url, false])
  })
})
