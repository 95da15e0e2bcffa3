// The display's state apart from its view: whether it is on, which screen shows, the reload timer,
// the host's answers to loads and settings pushed by another program. `state` is the object the view
// draws (reactive there); everything here changes it in place.
import { onEscape, reportDisplay, showContent, startMode } from './bridge.js'
import { acceptedAddress, refusedAddress } from './web_address.js'
import { retryPeriod } from './reload_period.js'
import { failureReason, reasonText } from './load_failure.js'
import { checkForm, onPushed, readSettings, storeForm, storePeriodAndSave, storePower } from './settings.js'

const ignore = () => {}
// The settings form's fields, which pushed settings leave alone once the operator has typed into them.
const unedited = () => ({ url: false, autostart: false, intervalMin: false })

export function displayState() {
  return {
    page: 'home',
    interval: false,
    intervalTime: 5000,
    intervalMin: '',
    url: '',
    autostart: false,
    power: false,
    iframeUpdate: false,
    // The minutes text the last save refused; its message shows while the field still holds it.
    refusedMin: null,
    // The same for the address.
    refusedUrl: null,
    // The host's text for the last failed save; its message shows until a save goes through.
    saveError: null,
    // The period the running timer was started with: shorter than intervalTime after a failed load.
    period: 0,
    // Counts the switches on and off: an answer to a load asked for before the last switch is dropped.
    switches: 0,
    // Whether a load has been shown since the switch-on: from then on the host's view covers the
    // content screen, and keeps its page there through later failures.
    loadShown: false,
    // The last failed load since the switch-on: { reason, url }, or null.
    loadFailure: null,
    // No screen is drawn before the first load has decided which one to show: with automatic start
    // the start screen would be laid out, its font and logo loaded, only to be replaced at once.
    settled: false,
    // The form's fields typed into since the settings were last read or saved.
    edited: unedited(),
  }
}

// The reason the content screen gives while nothing has been shown, or null.
export function failureText(state) {
  if (!state.power || state.loadShown || state.loadFailure === null) return null
  return reasonText(state.loadFailure.reason)
}

export function createDisplay(state, store) {
  let unlisten = Promise.resolve(null)

  function goTo(name) {
    state.page = name || 'home'
  }

  function runTimer(period, restart = false) {
    if (state.interval && state.period === period && !restart) return
    clearInterval(state.interval)
    state.interval = setInterval(tick, period)
    state.period = period
  }

  function warnRefused() {
    if (!acceptedAddress(state.url)) console.log('url refused, not a web address:', state.url)
  }

  // Every change of iframeUpdate is one fresh load of the address text (the host shows several in
  // turn), which the host shows in its content view over this page once it has loaded. A text with
  // an entry that is no web address is never sent; the content screen names that entry.
  function tick() {
    if (state.page !== 'iframe') goTo('iframe')
    state.iframeUpdate = !state.iframeUpdate
    const url = state.url
    if (url === '') return
    const refused = refusedAddress(url)
    if (refused !== null) {
      state.loadFailure = { reason: { kind: 'scheme' }, url: refused }
      return
    }
    const switches = state.switches
    showContent(url, state.intervalTime)
      .catch((error) => ({ shown: false, reason: { kind: 'failed', text: String(error?.message ?? error) } }))
      .then((answer) => {
        if (switches === state.switches) loadAnswered(answer, url)
      })
  }

  // The host keeps the page it has on screen after a failed load; the display asks again sooner.
  function loadAnswered(answer, url) {
    if (answer?.shown === true) {
      state.loadShown = true
      state.loadFailure = null
      runTimer(state.intervalTime)
      return
    }
    const reason = failureReason(answer)
    if (reason === null) return
    // Of several addresses, the host names the one that failed.
    state.loadFailure = { reason, url: typeof reason.address === 'string' ? reason.address : url }
    runTimer(retryPeriod(state.intervalTime))
  }

  async function load(first = false) {
    try {
      await readSettings(store, (name, value) => (state[name] = value))
    } catch {
      return
    }
    state.edited = unedited()
    if (state.power) {
      warnRefused()
      // Overlapping switch-ons each reach this point; stopping the older timer keeps only one.
      runTimer(state.intervalTime)
      tick()
    } else {
      state.interval = false
    }
    if (first) {
      console.log(state.autostart)
      const mode = startMode()
      if (mode === 'off') {
        // The operator's Escape reached a web process that was stuck or gone: this is its toggle,
        // unless a later press has switched the display on again meanwhile.
        if (state.power) return
        storePower(store, false)
        console.log('power', false)
      } else if (mode === 'recover' || state.autostart) {
        toggle()
      }
      // The host keeps the screen lit until it hears that the display is off, also after a restart.
      if (!state.power) reportDisplay(false)
    }
  }

  // Pushed settings apply as at a fresh start, except what the operator is typing into the form.
  async function pushed() {
    try {
      await readSettings(store, (name, value) => {
        if (!state.edited[name]) state[name] = value
      })
    } catch {
      return
    }
    if (!state.power) return
    warnRefused()
    runTimer(state.intervalTime, true)
    tick()
  }

  function toggle() {
    state.power = !state.power
    storePower(store, state.power)
    console.log('power', state.power)
    reportDisplay(state.power)
    state.switches++
    state.loadShown = false
    state.loadFailure = null
    if (state.power) {
      load()
      goTo('iframe')
    } else {
      clearInterval(state.interval)
      state.interval = false
      goTo('home')
    }
  }

  async function save() {
    const { period, minutesRefused, urlRefused } = checkForm(state)
    state.refusedMin = minutesRefused ? state.intervalMin : null
    state.refusedUrl = urlRefused ? state.url : null
    if (minutesRefused || urlRefused) return
    try {
      await storeForm(store, { url: state.url, autostart: state.autostart, intervalMin: state.intervalMin })
      if (period !== null) state.intervalTime = period
      await storePeriodAndSave(store, period)
    } catch (error) {
      state.saveError = String(error)
      return
    }
    state.saveError = null
    state.edited = unedited()
    goTo()
  }

  // Reads the settings and comes up as the host's start mode and the autostart say; from then on
  // Escape toggles and pushes are taken in.
  function start() {
    const first = load(true).finally(() => {
      state.settled = true
    })
    // The host takes Escape before any document sees it, the content view's too.
    onEscape(toggle)
    unlisten = onPushed(store, pushed)
    return first
  }

  function stop() {
    onEscape(null)
    clearInterval(state.interval)
    unlisten.then((release) => release?.()).catch(ignore)
  }

  return { start, stop, toggle, save, goTo }
}
