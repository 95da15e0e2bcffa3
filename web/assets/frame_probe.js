// Whether the framed page's server can be reached, asked before the frame is replaced: a frame
// cannot tell its parent why a cross-origin load failed.

// While the address cannot be reached the display asks again this often, or at its own period
// when that is shorter.
export const RETRY_PERIOD = 30000
const PROBE_TIMEOUT = 15000

export function retryPeriod(period) {
  return Math.min(RETRY_PERIOD, period)
}

// Any answer counts, an error status too; only a failed connection, a failed name lookup or no
// answer within the timeout make the address unreachable. HEAD keeps it light; no-cors lets it
// go to any origin, and no-store keeps it from being answered by the cache.
export async function reachable(url, timeout = PROBE_TIMEOUT) {
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(), timeout)
  try {
    await fetch(url, { method: 'HEAD', mode: 'no-cors', cache: 'no-store', signal: abort.signal })
    return true
  } catch {
    return false
  } finally {
    clearTimeout(timer)
  }
}
