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

// The settings take an empty address too: the content screen then stays empty, as before any
// address was saved.
export function acceptedAddress(text) {
  return text === '' || isWebAddress(text)
}
