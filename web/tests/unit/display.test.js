import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from '../../assets/App.vue'
import { Store } from '../../assets/bridge.js'
import { installFakeBridge } from './fake_bridge.js'

const SAVED = { url: 'http://127.0.0.1:8123/board', autostart: false, intervalMin: '1', intervalTime: 60000 }
const READS = ['get url', 'get autostart', 'get intervalMin', 'get intervalTime']

let mounted = []
let log
let current

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
  log = vi.spyOn(console, 'log').mockImplementation(() => {})
})

afterEach(() => {
  mounted.forEach((w) => w.unmount())
  mounted = []
  vi.useRealTimers()
  vi.restoreAllMocks()
})

// The page mounted, its first load still under way.
async function mountApp(initial = {}, failures = [], options = {}) {
  const bridge = installFakeBridge(initial, options)
  current = bridge
  failures.forEach((f) => bridge.failOn(f))
  const store = await Store.load('store.json', { autoSave: false })
  const wrapper = mount(App, { props: { store }, attachTo: document.body })
  mounted.push(wrapper)
  return { bridge, wrapper, vm: wrapper.vm }
}

async function start(initial = {}, failures = [], options = {}) {
  const started = await mountApp(initial, failures, options)
  await flushPromises()
  return started
}

function escape() {
  current.pressEscape()
}

const click = (wrapper, selector) => wrapper.find(selector).trigger('click')
const footerText = (wrapper) => wrapper.find('footer').element.textContent
const loadsAsked = () => current.loads.map((l) => l.url)
// The content screen's message as the operator reads it, or null when the screen is empty.
function message(wrapper) {
  const screen = wrapper.find('.container-settings')
  if (screen.element.children.length === 0) return null
  return [screen.find('.load-failure-reason').text(), screen.find('.load-failure-url').text()]
}
const failed = (kind, extra = {}) => ({ shown: false, reason: { kind, status: 0, text: '', ...extra } })

const reach = {
  home: async () => {},
  settings: (w) => click(w, '.icon-settings'),
  iframe: async () => {
    escape()
    await flushPromises()
  },
}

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

describe('first start without settings', () => {
  it('shows empty minutes and address; switched on, an empty content screen ticks every 5000 ms', async () => {
    const { wrapper, vm } = await start()
    expect(footerText(wrapper)).toBe(' Minuten | ')
    expect(vm.intervalTime).toBe(5000)

    escape()
    await flushPromises()
    const first = vm.iframeUpdate
    vi.advanceTimersByTime(4999)
    await flushPromises()
    expect(vm.iframeUpdate).toBe(first)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(vm.iframeUpdate).toBe(!first)
    expect(message(wrapper)).toBeNull()
    expect(loadsAsked()).toEqual([])
  })
})

describe('the first screen', () => {
  // With automatic start the start screen would be drawn for a moment, its font and logo loaded, and
  // replaced at once: no screen shows before the first load has chosen one.
  it.each([
    { name: 'automatic start', stored: { autostart: true }, failures: [], shown: '.container-settings', absent: '.container-home' },
    { name: 'no automatic start', stored: { autostart: false }, failures: [], shown: '.container-home', absent: '.container-settings' },
    { name: 'a failed read at start', stored: { autostart: true }, failures: ['get url'], shown: '.container-home', absent: '.container-settings' },
  ])('$name: nothing shows until the first load ends, then $shown', async ({ stored, failures, shown, absent }) => {
    const { wrapper } = await mountApp({ ...SAVED, ...stored }, failures)
    expect(wrapper.find('.container-home').exists()).toBe(true)
    expect(wrapper.find('.container-home').isVisible()).toBe(false)
    await flushPromises()
    expect(wrapper.find(shown).isVisible()).toBe(true)
    expect(wrapper.find(absent).exists()).toBe(false)
  })
})

describe('automatic start', () => {
  it('switches on by itself and logs the autostart value, then "power"', async () => {
    const { bridge, vm } = await start({ ...SAVED, autostart: true })
    expect(vm.page).toBe('iframe')
    expect(vm.power).toBe(true)
    expect(vi.getTimerCount()).toBe(1)
    // The immediate tick asks for the first load.
    expect(vm.iframeUpdate).toBe(true)
    expect(loadsAsked()).toEqual([SAVED.url])
    expect(log.mock.calls).toEqual([[true], ['power', true]])
    expect(bridge.saved).toMatchObject({ power: true })
  })
})

describe('saving the settings', () => {
  async function editAndSave(wrapper, { url, autostart, minutes }) {
    await click(wrapper, '.icon-settings')
    const [box, minutesField, urlField] = wrapper.findAll('input')
    if (autostart !== undefined) await box.setValue(autostart)
    if (minutes !== undefined) await minutesField.setValue(minutes)
    if (url !== undefined) await urlField.setValue(url)
    await click(wrapper, '.icon-save')
    await flushPromises()
  }

  it('"120" is stored as that text and as 7200000 ms, and shown as the current period', async () => {
    const { bridge, wrapper, vm } = await start()
    await editAndSave(wrapper, { url: 'https://example.test/', autostart: true, minutes: '120' })

    expect(bridge.calls.slice(-5)).toEqual([
      'set url "https://example.test/"', 'set autostart true', 'set intervalMin "120"', 'set intervalTime 7200000', 'save',
    ])
    expect(bridge.saved).toEqual({ url: 'https://example.test/', autostart: true, intervalMin: '120', intervalTime: 7200000 })
    expect(vm.page).toBe('home')
    expect(footerText(wrapper)).toBe('120 Minuten | https://example.test/')

    await click(wrapper, '.icon-settings')
    expect(wrapper.find('.text-small').text()).toBe('aktuell: 7200000 Millisekunden')
  })

  it('one second is the shortest period taken', async () => {
    const { bridge, wrapper } = await start()
    await editAndSave(wrapper, { minutes: String(1 / 60) })
    expect(bridge.saved.intervalTime).toBeCloseTo(1000, 6)
  })

  it.each([
    ['javascript:', 'javascript:alert(1)'],
    ['file:', 'file:///home/user/.bashrc'],
    ['data:', 'data:text/html,<p>x</p>'],
    ['the page origin', 'vellmark://localhost/'],
    ['no scheme', 'example.test/board'],
  ])('refuses an address with %s: nothing stored, every field keeps what was typed', async (_, url) => {
    const { bridge, wrapper, vm } = await start(SAVED)
    bridge.clearCalls()
    await editAndSave(wrapper, { url, minutes: '0.001', autostart: true })

    expect(bridge.calls).toEqual([])
    expect(vm.page).toBe('settings')
    const [box, minutesField, urlField] = wrapper.findAll('input')
    expect([box.element.checked, minutesField.element.value, urlField.element.value]).toEqual([true, '0.001', url])
    const errors = wrapper.findAll('.input-error').map((e) => e.text())
    expect(errors).toEqual([expect.stringMatching(/Sekunde/), expect.stringMatching(/http:\/\/ oder https:\/\//)])
  })

  it('half a minute gives half of 60000 ms', async () => {
    const { bridge, wrapper } = await start()
    await editAndSave(wrapper, { minutes: '0.5' })
    expect(bridge.saved.intervalTime).toBe(30000)
  })

  it('empty minutes leave the period unchanged in the field and in the file', async () => {
    const { bridge, wrapper, vm } = await start(SAVED)
    await editAndSave(wrapper, { minutes: '' })

    expect(bridge.calls).not.toContain('set intervalTime 60000')
    expect(bridge.saved).toEqual({ ...SAVED, intervalMin: '' })
    expect(vm.intervalTime).toBe(60000)
    expect(vm.page).toBe('home')
  })

  it.each(['abc', '0', '-5', 'NaN', 'Infinity', '1e400', '   ', '40000', '0.00001', '0.01'])(
    'refuses the minutes %j: nothing stored, the settings screen stays and says why',
    async (minutes) => {
      const { bridge, wrapper, vm } = await start(SAVED)
      bridge.clearCalls()
      await editAndSave(wrapper, { minutes })

      expect(bridge.calls).toEqual([])
      expect(vm.page).toBe('settings')
      expect(vm.intervalTime).toBe(60000)
      expect(wrapper.find('.input-error').text()).toMatch(/mindestens 1 Sekunde .*höchstens 35791 Minuten/)
    },
  )

  it('the refusal message goes once the minutes are corrected, and the save then goes through', async () => {
    const { bridge, wrapper } = await start(SAVED)
    await editAndSave(wrapper, { minutes: '0' })
    const minutesField = wrapper.findAll('input')[1]
    await minutesField.setValue('2')
    expect(wrapper.find('.input-error').exists()).toBe(false)

    await click(wrapper, '.icon-save')
    await flushPromises()
    expect(bridge.saved.intervalTime).toBe(120000)
  })

  it('edits left with the back button show in the footer but are not stored', async () => {
    const { bridge, wrapper } = await start(SAVED)
    await click(wrapper, '.icon-settings')
    await wrapper.findAll('input')[1].setValue('9')
    await click(wrapper, '.icon-back')
    expect(footerText(wrapper)).toBe(`9 Minuten | ${SAVED.url}`)
    expect(bridge.entries.get('intervalMin')).toBe('1')
  })
})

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

describe('failed store requests', () => {
  const CHANGED = { url: 'https://new.test/', autostart: true, intervalMin: '2', intervalTime: 120000 }
  const FIELDS = ['url', 'autostart', 'intervalMin', 'intervalTime']

  it.each(FIELDS)('a failed read of %s on switch-on leaves it and the later fields unread and starts no timer', async (key) => {
    const { bridge, vm } = await start(SAVED)
    Object.entries(CHANGED).forEach(([k, v]) => bridge.entries.set(k, v))
    bridge.failOn(`get ${key}`)
    escape()
    await flushPromises()

    const failedAt = FIELDS.indexOf(key)
    FIELDS.forEach((field, i) => expect(vm[field]).toBe(i < failedAt ? CHANGED[field] : SAVED[field]))
    expect(vm.page).toBe('iframe')
    expect(vi.getTimerCount()).toBe(0)
    expect(vm.interval).toBe(false)
  })

  it('a failed read at start ends the first load before the autostart', async () => {
    const { vm } = await start({ ...SAVED, autostart: true }, ['get intervalTime'])
    expect(vm.autostart).toBe(true)
    expect(vm.power).toBe(false)
    expect(vm.page).toBe('home')
    expect(log).not.toHaveBeenCalled()
  })

  it.each([
    { failing: 'set url', issued: ['set url "https://new.test/"'] },
    { failing: 'set autostart', issued: ['set url "https://new.test/"', 'set autostart false'] },
    { failing: 'set intervalMin', issued: ['set url "https://new.test/"', 'set autostart false', 'set intervalMin "1"'] },
    {
      failing: 'set intervalTime',
      issued: ['set url "https://new.test/"', 'set autostart false', 'set intervalMin "1"', 'set intervalTime 60000', 'save'],
    },
    {
      failing: 'save',
      issued: ['set url "https://new.test/"', 'set autostart false', 'set intervalMin "1"', 'set intervalTime 60000', 'save'],
    },
  ])('a failed $failing ends the save there and the settings screen stays', async ({ failing, issued }) => {
    const { bridge, wrapper, vm } = await start(SAVED)
    await click(wrapper, '.icon-settings')
    await wrapper.findAll('input')[2].setValue('https://new.test/')
    bridge.clearCalls()
    bridge.failOn(failing)
    await click(wrapper, '.icon-save')
    await flushPromises()

    expect(bridge.calls).toEqual(issued)
    expect(vm.page).toBe('settings')
  })

  it('a failed save says so beside the save button with the host\'s text, until a save goes through', async () => {
    const { bridge, wrapper, vm } = await start(SAVED)
    await click(wrapper, '.icon-settings')
    expect(wrapper.find('.save-error').exists()).toBe(false)
    bridge.failOn('save', 'No space left on device')
    await click(wrapper, '.icon-save')
    await flushPromises()
    expect(vm.page).toBe('settings')
    const message = wrapper.find('.header .save-error')
    expect(message.text()).toBe('Die Einstellungen wurden nicht gespeichert: No space left on device')
    expect(message.element.previousElementSibling.classList.contains('icon-save')).toBe(true)

    bridge.clearFailures()
    await click(wrapper, '.icon-save')
    await flushPromises()
    expect(vm.page).toBe('home')
    await click(wrapper, '.icon-settings')
    expect(wrapper.find('.save-error').exists()).toBe(false)
  })

  it.each(['set power', 'save'])('a failed %s while switching is ignored', async (failing) => {
    const { bridge, vm } = await start(SAVED)
    bridge.failOn(failing)
    escape()
    await flushPromises()
    expect(vm.page).toBe('iframe')
    expect(vi.getTimerCount()).toBe(1)
    escape()
    await flushPromises()
    expect(vm.page).toBe('home')
    expect(log.mock.calls.slice(1)).toEqual([['power', true], ['power', false]])
  })
})

describe('stored period that cannot drive a timer', () => {
  it.each([null, 0, -60000, 'abc', 2 ** 31])('%j reads as 5000', async (intervalTime) => {
    const { wrapper, vm } = await start({ ...SAVED, intervalTime })
    expect(vm.intervalTime).toBe(5000)
    await click(wrapper, '.icon-settings')
    expect(wrapper.find('.text-small').text()).toBe('aktuell: 5000 Millisekunden')
  })

  it.each([
    [0.001, 100],
    [99, 100],
    [100, 100],
    [150, 150],
  ])('%j ms is used as %j ms', async (intervalTime, used) => {
    const { vm } = await start({ ...SAVED, intervalTime })
    escape()
    await flushPromises()
    expect(vm.intervalTime).toBe(used)
    const before = vm.iframeUpdate
    vi.advanceTimersByTime(used - 1)
    await flushPromises()
    expect(vm.iframeUpdate).toBe(before)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(vm.iframeUpdate).toBe(!before)
  })
})

describe('address that is not a web page', () => {
  it.each(['javascript:top.__VELLMARK__.invoke("plugin:store|load",{path:"/etc/x"})', 'file:///etc/passwd'])(
    'stored as %j, it is never asked for; the content screen and the console say why',
    async (url) => {
      const { wrapper, vm } = await start({ ...SAVED, url })
      escape()
      await flushPromises()
      const before = vm.iframeUpdate
      vi.advanceTimersByTime(60000)
      await flushPromises()
      expect(vm.iframeUpdate).toBe(!before)
      expect(loadsAsked()).toEqual([])
      expect(message(wrapper)).toEqual([
        'Die Seite konnte nicht geladen werden: die Adresse beginnt nicht mit http:// oder https://.',
        url,
      ])
      expect(log).toHaveBeenCalledWith('url refused, not a web address:', url)
    },
  )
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
    wrapper.unmount()
    mounted = mounted.filter((w) => w !== wrapper)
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
