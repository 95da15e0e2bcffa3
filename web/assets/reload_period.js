export const DEFAULT_PERIOD = 5000
// A typed period below a second is refused; a stored one below this is raised to it, so that the
// framed page always gets time to show.
export const SHORTEST_ENTRY = 1000
export const SHORTEST_STORED = 100

// Timers clamp longer delays to about one millisecond, which would reload the frame without pause.
const LONGEST_PERIOD = 2 ** 31 - 1

export function isPeriod(ms) {
  return typeof ms === 'number' && Number.isFinite(ms) && ms > 0 && ms <= LONGEST_PERIOD
}

// A stored period that cannot drive a timer (null from an old file, say) reads as the default.
export function storedPeriod(value) {
  if (!isPeriod(value)) return DEFAULT_PERIOD
  return Math.max(value, SHORTEST_STORED)
}

// The period for a typed minutes text, or null when the text is not a usable number of minutes.
export function periodFromMinutes(text) {
  const ms = Number(text) * 60 * 1000
  return isPeriod(ms) && ms >= SHORTEST_ENTRY ? ms : null
}

// After a failed load the display asks again this often, or at its own period when that is shorter.
export const RETRY_PERIOD = 30000

export function retryPeriod(period) {
  return Math.min(RETRY_PERIOD, period)
}
