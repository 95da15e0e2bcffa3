// The page mounted on the fake bridge, for the page-level tests; its hooks register with the file
// that imports it.
import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from '../../assets/App.vue'
import { Store } from '../../assets/bridge.js'
import { installFakeBridge } from './fake_bridge.js'

export const SAVED = { url: 'http://127.0.0.1:8123/board', autostart: false, intervalMin: '1', intervalTime: 60000 }
export const READS = ['get url', 'get autostart', 'get intervalMin', 'get intervalTime']

let mounted = []
export let log
export let current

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

// The page unmounted by the test itself, not again after it.
export function unmount(wrapper) {
  wrapper.unmount()
  mounted = mounted.filter((w) => w !== wrapper)
}

// The page mounted, its first load still under way.
export async function mountApp(initial = {}, failures = [], options = {}) {
  const bridge = installFakeBridge(initial, options)
  current = bridge
  failures.forEach((f) => bridge.failOn(f))
  const store = await Store.load('store.json', { autoSave: false })
  const wrapper = mount(App, { props: { store }, attachTo: document.body })
  mounted.push(wrapper)
  return { bridge, wrapper, vm: wrapper.vm }
}

export async function start(initial = {}, failures = [], options = {}) {
  const started = await mountApp(initial, failures, options)
  await flushPromises()
  return started
}

export function escape() {
  current.pressEscape()
}

export const click = (wrapper, selector) => wrapper.find(selector).trigger('click')
export const footerText = (wrapper) => wrapper.find('footer').element.textContent
export const loadsAsked = () => current.loads.map((l) => l.url)
// The content screen's message as the operator reads it, or null when the screen is empty.
export function message(wrapper) {
  const screen = wrapper.find('.container-settings')
  if (screen.element.children.length === 0) return null
  return [screen.find('.load-failure-reason').text(), screen.find('.load-failure-url').text()]
}
export const failed = (kind, extra = {}) => ({ shown: false, reason: { kind, status: 0, text: '', ...extra } })

export const reach = {
  home: async () => {},
  settings: (w) => click(w, '.icon-settings'),
  iframe: async () => {
    escape()
    await flushPromises()
  },
}

