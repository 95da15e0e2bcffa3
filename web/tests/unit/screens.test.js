import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from '../../assets/App.vue'
import { Store } from '../../assets/bridge.js'
import { installFakeBridge } from './fake_bridge.js'

let wrapper

afterEach(() => wrapper?.unmount())

// One line per element in document order: depth, tag, classes and the attributes that matter.
function outline(root) {
  const lines = []
  const walk = (el, depth) => {
    const classes = el.getAttribute('class')
    let line = '  '.repeat(depth) + el.tagName.toLowerCase()
    if (classes !== null) line += `[class=${JSON.stringify(classes)}]`
    for (const attr of ['type', 'placeholder']) {
      if (el.hasAttribute(attr)) line += `[${attr}=${JSON.stringify(el.getAttribute(attr))}]`
    }
    if (el.children.length === 0 && el.textContent) line += ` ${JSON.stringify(el.textContent)}`
    lines.push(line)
    for (const child of el.children) walk(child, depth + 1)
  }
  for (const child of root.children) walk(child, 0)
  return lines
}

async function showing(page, data = {}) {
  installFakeBridge()
  const store = await Store.load('store.json', { autoSave: false })
  wrapper = mount(App, { props: { store }, attachTo: document.body })
  // Let the first load finish so that it does not overwrite the fields set here.
  await flushPromises()
  await wrapper.setData({ ...data, page })
  return wrapper
}

describe('screens', () => {
  it.each([
    {
      page: 'home',
      data: { intervalMin: '3', url: 'https://a.test/' },
      expected: [
        'div[class="container container-home"]',
        '  div[class="header"]',
        '    div[class="logo"]',
        '  div[class="nav"]',
        '    button[class="vx-btn vx-btn-icon vx-btn-border icon-settings"]',
        '  div[class="main"]',
        '    div[class=""]',
        '      div[class="power"]',
        '  footer "3 Minuten | https://a.test/"',
      ],
    },
    {
      page: 'iframe',
      data: { power: true, url: 'https://a.test/' },
      expected: ['div[class="container container-settings"]'],
    },
    {
      page: 'iframe',
      data: { power: true, url: 'https://a.test/', loadFailure: { reason: { kind: 'http', status: 502 }, url: 'https://a.test/' } },
      expected: [
        'div[class="container container-settings"]',
        '  div[class="load-failure"]',
        '    p[class="load-failure-reason"] "Die Seite konnte nicht geladen werden: der Server antwortete mit dem Status 502."',
        '    p[class="load-failure-url"] "https://a.test/"',
      ],
    },
    {
      page: 'iframe',
      data: { power: false, loadFailure: { reason: { kind: 'http', status: 502 }, url: 'https://a.test/' } },
      expected: ['div[class="container container-settings"]'],
    },
    {
      page: 'settings',
      data: { intervalTime: 60000 },
      expected: [
        'div[class="container container-settings"]',
        '  div[class="header"]',
        '    button[class="vx-btn vx-btn-icon vx-btn-border icon-back"]',
        '    button[class="vx-btn vx-btn-icon vx-btn-green margin-l-s icon-save"]',
        '  div[class="nav"]',
        '  div[class="main"]',
        '    ul[class="noListStyle"]',
        '      li',
        '        label "Autostart"',
        '        input[type="checkbox"][placeholder=""]',
        '      li',
        '        label "Interval in Minuten"',
        '        input[type="text"][placeholder="120"]',
        '        div[class="text-small"] "aktuell: 60000 Millisekunden"',
        '      li',
        '        label "URL"',
        '        input[type="text"][placeholder="https://"]',
        '  footer',
      ],
    },
  ])('$page screen (power $data.power, failure $data.loadFailure.reason.kind)', async ({ page, data, expected }) => {
    const w = await showing(page, data)
    expect(outline(w.element.parentElement)).toEqual(expected)
  })

  it('the power button carries "active" only while the display is on', async () => {
    const w = await showing('home', { power: true })
    expect(w.find('.power').classes()).toEqual(['power', 'active'])
  })

  it('the settings fields are bound both ways', async () => {
    const w = await showing('settings', { autostart: true, intervalMin: '4', url: 'https://b.test/' })
    const [box, minutes, url] = w.findAll('input')
    expect([box.element.checked, minutes.element.value, url.element.value]).toEqual([true, '4', 'https://b.test/'])

    await box.setValue(false)
    await minutes.setValue('7')
    await url.setValue('https://c.test/')
    expect(w.vm.$data).toMatchObject({ autostart: false, intervalMin: '7', url: 'https://c.test/' })
  })
})
