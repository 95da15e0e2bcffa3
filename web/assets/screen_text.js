// Texts of the start and settings screens that depend on how many addresses the field holds.
import { addressList, refusedAddress } from './web_address.js'

// With one address (or none) the footer reads as it always has; with several it says how many pages
// take turns and how long each stays.
export function footerText(intervalMin, url) {
  const list = addressList(url)
  if (list.length < 2) return `${intervalMin} Minuten | ${url}`
  return `${list.length} Seiten im Wechsel, je ${intervalMin} Minuten | ${list.join(' ')}`
}

// Why a save refused the address text; with several addresses it names the one that is not a web address.
export function addressRefusal(url) {
  const single = 'Bitte eine Webadresse eingeben, die mit http:// oder https:// beginnt.'
  if (addressList(url).length < 2) return single
  return `Keine Webadresse: ${refusedAddress(url)}. Bitte nur Webadressen eingeben, die mit http:// oder https:// beginnen.`
}
