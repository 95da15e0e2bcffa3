// Several addresses in the one address field, separated by white space: each is checked, the bad one
// named, and the whole text goes to the host as it stands.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from '../../assets/App.vue'
import { Store } from '../../assets/bridge.js'
import { acceptedAddress, addressList, refusedAddress } from '../../assets/web_address.js'
import { addressRefusal, footerText } from '../../assets/screen_text.js'
import { installFakeBridge } from './fake_bridge.js'

const TWO = 'https://a.test/ http://b.test/x'

describe('address text', () => {
  it.each([
    { text: '', list: [], refused: '', accepted: true },
    { text: '   ', list: [], refused: '   ', accepted: false },
    { text: 'https://a.test/', list: ['https://a.test/'], refused: null, accepted: true },
    { text: ' https://a.test/ ', list: ['https://a.test/'], refused: null, accepted: true },
    { text: 'file:///etc/passwd', list: ['file:///etc/passwd'], refused: 'file:///etc/passwd', accepted: false },
    { text: 'https://a.test/\n\thttp://b.test/x', list: ['https://a.test/', 'http://b.test/x'], refused: null, accepted: true },
    { text: 'https://a.test/ javascript:alert(1) ftp://c.test/', list: ['https://a.test/', 'javascript:alert(1)', 'ftp://c.test/'], refused: 'javascript:alert(1)', accepted: false },
    { text: 'https://a.test/ b.test', list: ['https://a.test/', 'b.test'], refused: 'b.test', accepted: false },
  ])('$text', ({ text, list, refused, accepted }) => {
    expect(addressList(text)).toEqual(list)
    // The empty text is no entry to refuse: the settings take it.
    if (text !== '') expect(refusedAddress(text)).toBe(refused)
    expect(acceptedAddress(text)).toBe(accepted)
  })
})

describe('screen texts', () => {
  it.each([
    { minutes: '3', url: 'https://a.test/', text: '3 Minuten | https://a.test/' },
    { minutes: '', url: '', text: ' Minuten | ' },
    { minutes: '3', url: ' https://a.test/ ', text: '3 Minuten |  https://a.test/ ' },
    { minutes: '3', url: `${TWO}\n`, text: '2 Seiten im Wechsel, je 3 Minuten | https://a.test/ http://b.test/x' },
    { minutes: '0.5', url: 'a b c', text: '3 Seiten im Wechsel, je 0.5 Minuten | a b c' },
  ])('footer for $url every $minutes minutes', ({ minutes, url, text }) => {
    expect(footerText(minutes, url)).toBe(text)
  })

  it.each([
    { url: 'example.test', text: 'Bitte eine Webadresse eingeben, die mit http:// oder https:// beginnt.' },
    { url: 'https://a.test/ example.test', text: 'Keine Webadresse: example.test. Bitte nur Webadressen eingeben, die mit http:// oder https:// beginnen.' },
  ])('refusal of $url', ({ url, text }) => {
    expect(addressRefusal(url)).toBe(text)
  })
})

describe('the page with several addresses', () => {
  let wrapper
  let log

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    log = vi.spyOn(console, 'log').mockImplementation(() => {})
  })

  afterEach(() => {
    wrapper?.unmount()
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  async function start(url) {
    const bridge = installFakeBridge({ url, autostart: false, intervalMin: '1', intervalTime: 60000 })
    const store = await Store.load('store.json', { autoSave: false })
    wrapper = mount(App, { props: { store }, attachTo: document.body })
    await flushPromises()
    return bridge
  }

  it('the start screen counts the pages; switched on, the host is sent the whole text at each tick', async () => {
    const bridge = await start(TWO)
    const footer = wrapper.find('footer')
    expect(footer.text()).toBe('2 Seiten im Wechsel, je 1 Minuten | https://a.test/ http://b.test/x')
    expect(footer.classes()).toEqual(['footer-pages'])
    bridge.pressEscape()
    await flushPromises()
    vi.advanceTimersByTime(60000)
    expect(bridge.loads.map((l) => [l.url, l.period])).toEqual([[TWO, 60000], [TWO, 60000]])
  })

  it('one bad entry: nothing is sent, and the content screen names that entry', async () => {
    const url = 'https://a.test/ file:///etc/passwd'
    const bridge = await start(url)
    bridge.pressEscape()
    await flushPromises()
    expect(bridge.loads).toEqual([])
    expect(wrapper.find('.load-failure-reason').text()).toMatch(/beginnt nicht mit http:\/\/ oder https:\/\//)
    expect(wrapper.find('.load-failure-url').text()).toBe('file:///etc/passwd')
    // The console line carries the whole text, as with one address.
    expect(log).toHaveBeenCalledWith('url refused, not a web address:', url)
  })

  it.each([
    { typed: 'https://a.test/ b.test', saved: null, error: 'Keine Webadresse: b.test.' },
    { typed: `${TWO} https://c.test/`, saved: `${TWO} https://c.test/`, error: null },
  ])('a save of $typed stores $saved', async ({ typed, saved, error }) => {
    const bridge = await start('https://a.test/')
    await wrapper.find('.icon-settings').trigger('click')
    await wrapper.findAll('input')[2].setValue(typed)
    await wrapper.find('.icon-save').trigger('click')
    await flushPromises()
    expect(bridge.saved?.url ?? null).toBe(saved)
    const shown = wrapper.find('.input-error')
    expect(shown.exists() ? shown.text().slice(0, error?.length) : null).toBe(error)
  })
})
