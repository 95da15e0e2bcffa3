// Builds the page, serves the build on loopback and checks it in headless Chromium
// with a stand-in for the host's page bridge. Screenshots go to $VD_TEST_OUTPUT or web/test-output/.
import { spawnSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { serve } from './static_server.js'
import { installStandIn } from './stand_in_bridge.js'
import { bridgeGlobal } from '../../scripts/bridge_global.js'

const webDir = fileURLToPath(new URL('../..', import.meta.url))
const outputDir = process.env.VD_TEST_OUTPUT || join(webDir, 'test-output')
const VIEWPORT = { width: 800, height: 600 }
const REM = 16

const results = []
function check(name, ok, detail = '') {
  results.push({ name, ok })
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : ` — ${detail}`}`)
}
const near = (a, b) => Math.abs(a - b) < 0.5

// Draws an element's background image into a canvas and reports which colours it has.
async function iconPixels(page, selector) {
  return page.evaluate(async (sel) => {
    const probe = document.createElement('div')
    probe.className = sel
    document.body.append(probe)
    const image = getComputedStyle(probe).backgroundImage
    probe.remove()
    const src = image.match(/^url\("(.*)"\)$/)?.[1]
    if (!src) return { image }
    const img = new Image()
    img.src = src
    await img.decode()
    const canvas = document.createElement('canvas')
    canvas.width = canvas.height = 64
    const ctx = canvas.getContext('2d')
    ctx.drawImage(img, 0, 0, 64, 64)
    const data = ctx.getImageData(0, 0, 64, 64).data
    const seen = { drawn: 0, white: 0, black: 0, green: 0 }
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b, a] = data.slice(i, i + 4)
      if (a < 200) continue
      seen.drawn++
      if (r > 240 && g > 240 && b > 240) seen.white++
      if (r < 20 && g < 20 && b < 20) seen.black++
      if (r < 20 && Math.abs(g - 166) < 12 && Math.abs(b - 90) < 12) seen.green++
    }
    return { image: image.slice(0, 30), ...seen }
  }, selector)
}

async function checkStartScreen(page, origin) {
  await page.goto(origin + '/')
  await page.waitForSelector('.container-home')

  const rows = await page.$eval('.container', (el) => getComputedStyle(el).gridTemplateRows)
  const px = rows.split(' ').map(parseFloat)
  const want = [3 * REM, 2 * REM, VIEWPORT.height - 6.4 * REM, 1.4 * REM]
  check('grid rows are 3rem, 2rem, viewport - 6.4rem, 1.4rem', px.length === 4 && px.every((v, i) => near(v, want[i])), rows)

  const body = await page.evaluate(() => {
    const s = getComputedStyle(document.body)
    return { margin: s.margin, background: s.backgroundColor, font: s.fontFamily, size: s.fontSize }
  })
  check(
    'body has no margin, the grey ground and Ubuntu 10pt',
    body.margin === '0px' && body.background === 'rgb(210, 214, 222)' && body.font === 'Ubuntu' && near(parseFloat(body.size), 13.333),
    JSON.stringify(body),
  )

  const fonts = await page.evaluate(async () => {
    await document.fonts.ready
    await document.fonts.load('10pt "Ubuntu-Bold"')
    return [...document.fonts].map((f) => ({ family: f.family.replace(/"/g, ''), weight: f.weight, status: f.status }))
  })
  const face = (family, weight) => fonts.find((f) => f.family === family && f.weight === weight)
  check('font "Ubuntu" (weight 100) loaded from the regular file', face('Ubuntu', '100')?.status === 'loaded', JSON.stringify(fonts))
  check('font "Ubuntu-Bold" (weight 400) loaded from the bold file', face('Ubuntu-Bold', '400')?.status === 'loaded', JSON.stringify(fonts))

  const logo = await page.evaluate(async () => {
    const el = document.querySelector('.logo')
    const url = getComputedStyle(el).backgroundImage.match(/^url\("(.*)"\)$/)?.[1]
    const img = new Image()
    img.src = url
    await img.decode()
    const box = el.getBoundingClientRect()
    return { url, width: img.naturalWidth, height: img.naturalHeight, boxW: box.width, boxH: box.height }
  })
  check(
    'logo is a 600 x 200 image file shown 10rem wide, 95% of the header high',
    /\/assets\/logo-[\w-]{8}\.png$/.test(logo.url) && logo.width === 600 && logo.height === 200 &&
      near(logo.boxW, 10 * REM) && near(logo.boxH, 0.95 * 3 * REM),
    JSON.stringify(logo),
  )

  const power = await page.$eval('.power', (el) => el.getBoundingClientRect().toJSON())
  check('power button is a square of 30vw', near(power.width, 0.3 * VIEWPORT.width) && near(power.height, power.width), JSON.stringify(power))

  const icons = {
    power: await iconPixels(page, 'power'),
    powerOn: await iconPixels(page, 'power active'),
    settings: await iconPixels(page, 'icon-settings'),
    back: await iconPixels(page, 'icon-back'),
    save: await iconPixels(page, 'icon-save'),
  }
  const embedded = Object.values(icons).every((i) => i.image.startsWith('url("data:image/svg+xml'))
  check('the five icon pictures are SVG embedded in the stylesheet', embedded, JSON.stringify(icons))
  check('power (off) icon is white with a black outline', icons.power.white > 50 && icons.power.black > 50 && icons.power.green === 0, JSON.stringify(icons.power))
  check('power (on) icon is green with a white outline', icons.powerOn.green > 50 && icons.powerOn.white > 50 && icons.powerOn.black === 0, JSON.stringify(icons.powerOn))
  check(
    'settings, back and save icons are drawn in white only',
    ['settings', 'back', 'save'].every((k) => icons[k].drawn > 100 && icons[k].white === icons[k].drawn),
    JSON.stringify(icons),
  )
  await page.screenshot({ path: join(outputDir, 'start-screen.png') })
}

async function checkSettingsScreen(page) {
  await page.click('.icon-settings')
  await page.waitForSelector('.noListStyle')
  const fields = await page.$$eval('ul.noListStyle > li', (items) =>
    items.map((li) => [li.querySelector('label').textContent, li.querySelector('input').type, li.querySelector('input').placeholder]),
  )
  check(
    'settings screen has its three fields',
    JSON.stringify(fields) === JSON.stringify([['Autostart', 'checkbox', ''], ['Interval in Minuten', 'text', '120'], ['URL', 'text', 'https://']]),
    JSON.stringify(fields),
  )
  const buttons = await page.$$eval('.header button', (els) => els.map((el) => getComputedStyle(el).backgroundColor))
  check('back button is transparent, save button green', buttons[0] === 'rgba(0, 0, 0, 0)' && buttons[1] === 'rgb(0, 166, 90)', JSON.stringify(buttons))
  await page.screenshot({ path: join(outputDir, 'settings-screen.png') })
  await page.click('.icon-back')
  await page.waitForSelector('.container-home')
}

const REFUSED = { shown: false, reason: { kind: 'refused', status: 0, text: '' } }
const LEAD = 'Die Seite konnte nicht geladen werden: '

// How the content screen's failure message is laid out: its texts, font, sizes, contrast against the
// ground, where the union of its lines sits and whether any of it leaves the window.
async function failureLayout(page) {
  await page.waitForSelector('.load-failure')
  return page.evaluate(async () => {
    await document.fonts.ready
    const reason = document.querySelector('.load-failure-reason')
    const url = document.querySelector('.load-failure-url')
    const lines = []
    for (const el of [reason, url]) {
      const range = document.createRange()
      range.selectNodeContents(el)
      lines.push(...range.getClientRects())
    }
    const left = Math.min(...lines.map((r) => r.left))
    const right = Math.max(...lines.map((r) => r.right))
    const top = Math.min(...lines.map((r) => r.top))
    const bottom = Math.max(...lines.map((r) => r.bottom))
    const luminance = (colour) => {
      const [r, g, b] = colour.match(/\d+/g).slice(0, 3).map((v) => {
        const c = v / 255
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
      })
      return 0.2126 * r + 0.7152 * g + 0.0722 * b
    }
    const ground = luminance(getComputedStyle(document.body).backgroundColor)
    const contrast = (el) => {
      const ink = luminance(getComputedStyle(el).color)
      return (Math.max(ink, ground) + 0.05) / (Math.min(ink, ground) + 0.05)
    }
    const s = getComputedStyle(reason)
    return {
      texts: [reason.textContent, url.textContent],
      font: s.fontFamily,
      fontLoaded: document.fonts.check(`${s.fontSize} Ubuntu`),
      size: parseFloat(s.fontSize),
      urlSize: parseFloat(getComputedStyle(url).fontSize),
      bodySize: parseFloat(getComputedStyle(document.body).fontSize),
      contrast: Math.min(contrast(reason), contrast(url)),
      lineCount: lines.length,
      offCentre: { x: (left + right) / 2 - innerWidth / 2, y: (top + bottom) / 2 - innerHeight / 2 },
      within: left >= 0 && top >= 0 && right <= innerWidth && bottom <= innerHeight,
      scrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
    }
  })
}

function checkFailureLayout(label, layout, texts) {
  check(`failure message (${label}) names the reason and the address in German`, JSON.stringify(layout.texts) === JSON.stringify(texts), JSON.stringify(layout.texts))
  check(
    `failure message (${label}) is in Ubuntu, at least 14pt, the address no smaller than the page's text, dark on the ground`,
    layout.font === 'Ubuntu' && layout.fontLoaded && layout.size >= 18.6 && layout.urlSize >= layout.bodySize && layout.contrast >= 7,
    JSON.stringify(layout),
  )
  check(
    `failure message (${label}) is centred and lies within the window`,
    Math.abs(layout.offCentre.x) < 3 && Math.abs(layout.offCentre.y) < 3 && layout.within && !layout.scrolls,
    JSON.stringify(layout),
  )
}

async function checkContentScreen(page, server, address) {
  const before = server.contentRequests
  await page.evaluate((answer) => window.__standIn.answerWith(answer), REFUSED)
  const asked = await page.evaluate(() => window.__standIn.loads.length)
  await page.keyboard.press('Escape')
  // The stand-in store holds a short period, so ticks keep asking for the page.
  let ticked = true
  try {
    await page.waitForFunction((n) => window.__standIn.loads.length >= n + 3, asked, { timeout: 10000 })
  } catch {
    ticked = false
  }
  const loads = await page.evaluate((n) => window.__standIn.loads.slice(n), asked)
  check('each tick asks the host for a fresh load of the address', ticked && loads.every((url) => url === address), JSON.stringify(loads))

  checkFailureLayout('800 x 600', await failureLayout(page), [LEAD + 'der Server hat die Verbindung abgelehnt.', address])
  await page.screenshot({ path: join(outputDir, 'content-failure.png') })

  await page.evaluate(() => window.__standIn.answerWith({ shown: true }))
  let cleared = true
  try {
    await page.waitForSelector('.load-failure', { state: 'detached', timeout: 5000 })
  } catch {
    cleared = false
  }
  const screen = await page.$eval('.container-settings', (el) => ({ children: el.children.length, text: el.textContent }))
  check("once a load is shown, the content screen is empty under the host's view", cleared && screen.children === 0 && screen.text === '', JSON.stringify(screen))

  const frames = await page.$$eval('iframe', (els) => els.length)
  check(
    'nothing of the frame remains: no iframe, and the page itself asks the address nothing',
    frames === 0 && server.contentRequests === before,
    `iframes: ${frames}, requests to the address: ${server.contentRequests - before}`,
  )

  await page.keyboard.press('Escape')
  await page.waitForSelector('.container-home')
  check('Escape brings the start screen back', (await page.$$('.container-settings')).length === 0)
}

// A narrow window and an address far longer than a line: the message wraps and stays readable.
async function checkNarrowFailure(context, origin) {
  const page = await context.newPage()
  await page.setViewportSize({ width: 360, height: 640 })
  const address = `${origin}/__content/${'anzeigetafel'.repeat(10)}`
  await page.addInitScript(installStandIn, {
    name: bridgeGlobal,
    entries: { url: address, autostart: true, intervalMin: '0.005', intervalTime: 300 },
    contentAnswer: { shown: false, reason: { kind: 'http', status: 503, text: 'Service Unavailable' } },
  })
  await page.goto(origin + '/')
  const layout = await failureLayout(page)
  checkFailureLayout('360 x 640, long address', layout, [LEAD + 'der Server antwortete mit dem Status 503.', address])
  await page.screenshot({ path: join(outputDir, 'content-failure-narrow.png') })
  await page.close()
}

// Several addresses in the one field: the footer counts them on its one line, a save names the entry
// that is no web address, and switched on the host is sent the whole text.
async function checkSeveralAddresses(context, origin) {
  const page = await context.newPage()
  const addresses = ['tafel-eins', 'tafel-zwei', 'tafel-drei'].map((name) => `${origin}/__content/${name}`)
  const url = addresses.join(' ')
  await page.addInitScript(installStandIn, {
    name: bridgeGlobal,
    entries: { url, autostart: false, intervalMin: '0.02', intervalTime: 1200 },
  })
  await page.goto(origin + '/')
  await page.waitForSelector('.container-home')
  const footer = await page.$eval('footer', (el) => {
    const range = document.createRange()
    range.selectNodeContents(el)
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)))
    const box = el.getBoundingClientRect()
    return { text: el.textContent, lines: lines.size, bottom: box.bottom, scrolls: document.documentElement.scrollHeight > innerHeight }
  })
  check(
    'with three addresses the footer counts the pages, on one line within the window',
    footer.text === `3 Seiten im Wechsel, je 0.02 Minuten | ${url}` && footer.lines === 1 && footer.bottom <= VIEWPORT.height && !footer.scrolls,
    JSON.stringify(footer),
  )
  await page.screenshot({ path: join(outputDir, 'start-screen-several.png') })

  await page.click('.icon-settings')
  await page.fill('ul.noListStyle input[placeholder="https://"]', `${addresses[0]} tafel.test ${addresses[2]}`)
  await page.click('.icon-save')
  const refusal = await page.waitForSelector('.input-error').then((el) => el.textContent())
  check('a save names the entry that is no web address', refusal.trim().startsWith('Keine Webadresse: tafel.test.'), refusal)
  await page.screenshot({ path: join(outputDir, 'settings-several-refused.png') })

  await page.fill('ul.noListStyle input[placeholder="https://"]', url)
  await page.click('.icon-save')
  await page.waitForSelector('.container-home')
  await page.keyboard.press('Escape')
  await page.waitForFunction(() => window.__standIn.loads.length >= 2)
  const loads = await page.evaluate(() => window.__standIn.loads)
  check('switched on, each tick sends the host the whole address text', loads.every((l) => l === url), JSON.stringify(loads))
  await page.close()
}

async function checkWithoutStore(context, origin) {
  const page = await context.newPage()
  await page.addInitScript(installStandIn, { name: bridgeGlobal, entries: {}, failLoad: true })
  await page.goto(origin + '/')
  await page.waitForLoadState('load')
  const shown = await page.evaluate(() => ({
    app: document.getElementById('app').innerHTML,
    background: getComputedStyle(document.body).backgroundColor,
  }))
  check('without a store nothing is mounted and only the ground shows', shown.app === '' && shown.background === 'rgb(210, 214, 222)', JSON.stringify(shown))
  await page.screenshot({ path: join(outputDir, 'no-store.png') })
  await page.close()
}

async function main() {
  mkdirSync(outputDir, { recursive: true })
  const buildDir = mkdtempSync(join(tmpdir(), 'vd-page-'))
  const profileDir = mkdtempSync(join(tmpdir(), 'vd-chromium-'))
  let server
  let context
  try {
    const built = spawnSync('npm', ['run', 'build', '--', '--outDir', buildDir, '--emptyOutDir'], { cwd: webDir, stdio: 'inherit' })
    if (built.status !== 0) throw new Error('page build failed')

    server = await serve(buildDir)
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      viewport: VIEWPORT,
      args: [
        '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run',
      ],
    })
    context.setDefaultTimeout(10000)

    const page = await context.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(String(error)))
    const address = server.origin + '/__content'
    await page.addInitScript(installStandIn, {
      name: bridgeGlobal,
      entries: { url: address, autostart: false, intervalMin: '0.005', intervalTime: 300 },
    })
    await checkStartScreen(page, server.origin)
    await checkSettingsScreen(page)
    await checkContentScreen(page, server, address)
    check('no script errors on the page', errors.length === 0, errors.join('; '))
    await page.close()

    await checkWithoutStore(context, server.origin)
    await checkNarrowFailure(context, server.origin)
    await checkSeveralAddresses(context, server.origin)
  } catch (error) {
    check('browser checks ran to the end', false, error.stack || String(error))
  } finally {
    await context?.close()
    await server?.close()
    rmSync(buildDir, { recursive: true, force: true })
    rmSync(profileDir, { recursive: true, force: true })
  }

  const failed = results.filter((r) => !r.ok).length
  console.log(`screenshots in ${outputDir}`)
  console.log(`browser: ${results.length - failed} passed, ${failed} failed`)
  process.exitCode = failed === 0 ? 0 : 1
}

await main()
