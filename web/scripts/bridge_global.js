// The global the host installs its page bridge under, read from the host's own definition so that
// the page cannot be built against another name.
import { readFileSync } from 'node:fs'

const file = new URL('../../src/bridge/bridge_global.txt', import.meta.url)
export const bridgeGlobal = readFileSync(file, 'utf8').trim()
if (!/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(bridgeGlobal)) {
  throw new Error(`${file.pathname} must hold a script identifier, not '${bridgeGlobal}'`)
}
