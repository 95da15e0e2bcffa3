// Only web pages are framed: any other scheme (javascript:, file:, data:, ...) would run or read
// something in the display page's own origin.
export function isWebAddress(text) {
  let url
  try {
    url = new URL(text)
  } catch {
    return false
  }
  return url.protocol === 'http:' || url.protocol === 'https:'
}

// An empty address gives an empty frame, as before any address was saved.
export function frameable(text) {
  return text === '' || isWebAddress(text)
}
