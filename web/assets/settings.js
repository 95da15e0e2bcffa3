// The display's settings in the host's store: what the page reads, in a fixed order, and writes.
import { listen } from './bridge.js'
import { acceptedAddress } from './web_address.js'
import { periodFromMinutes, storedPeriod } from './reload_period.js'

const ignore = () => {}

// Reads the four settings, each read after the one before, and hands each to `take` as it comes: a
// failed read ends the reading there, with the earlier ones taken.
export async function readSettings(store, take) {
  take('url', (await store.get('url')) ?? '')
  take('autostart', (await store.get('autostart')) ?? false)
  take('intervalMin', (await store.get('intervalMin')) ?? '')
  take('intervalTime', storedPeriod(await store.get('intervalTime')))
}

// What a save of the form would store: the period for the typed minutes (null when empty), and which
// field, if any, holds what cannot be stored.
export function checkForm({ url, intervalMin }) {
  const period = intervalMin === '' ? null : periodFromMinutes(intervalMin)
  return {
    period,
    minutesRefused: intervalMin !== '' && period === null,
    urlRefused: !acceptedAddress(url),
  }
}

// The form's three fields, each set after the one before; a failed set ends the save there.
export async function storeForm(store, { url, autostart, intervalMin }) {
  await store.set('url', url)
  await store.set('autostart', autostart)
  await store.set('intervalMin', intervalMin)
}

// The period (when the minutes gave one) and the save of everything set, asked for together.
export async function storePeriodAndSave(store, period) {
  const periodSet = period === null ? undefined : store.set('intervalTime', period)
  await Promise.all([periodSet, store.save()])
}

// The switch's state is kept for the next start; a failure there changes nothing on screen.
export function storePower(store, on) {
  store.set('power', on).catch(ignore)
  store.save().catch(ignore)
}

// Calls `handler` whenever another program wrote this store's file and the host has taken it in.
// Settles to the function that stops listening, or null when the host would not listen.
export function onPushed(store, handler) {
  return listen('store://pushed', (event) => {
    if (event?.payload?.resourceId === store.rid) handler()
  }).catch(() => null)
}
