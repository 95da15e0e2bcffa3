// Only web pages are asked for: any other scheme (javascript:, file:, data:, ...) is nothing a
// display shows, and some would run or read something where they must not.
export function isWebAddress(text) {
  let url
  try {
    url = new URL(text)
  } catch {
    return false
  }
  return url.protocol === 'http:' || url.protocol === 'https:'
}

// The address text may hold several addresses, separated by white space, which the host shows in turn.
export function addressList(text) {
  return text.split(/\s+/).filter(Boolean)
}

// The entry of an address text that is no web address, or null when each is one. White space alone
// holds no address, and is itself what is refused.
export function refusedAddress(text) {
  const list = addressList(text)
  if (list.length === 0) return text
  return list.find((address) => !isWebAddress(address)) ?? null
}

// The settings take an empty address too: the content screen then stays empty, as before any
// address was saved.
export function acceptedAddress(text) {
  return text === '' || refusedAddress(text) === null
}
