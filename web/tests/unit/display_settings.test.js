// The page's settings: the first start, saving, failed store requests, odd stored values.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { SAVED, log, current, mountApp, start, escape, click, footerText, loadsAsked, message, failed } from './page_harness.js'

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
