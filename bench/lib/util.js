// Waiting, the bench's log and the machine's load.
'use strict'

const fs = require('node:fs')
const { performance } = require('node:perf_hooks')

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const log = (...a) => console.error('[bench]', ...a)

async function waitFor(pred, timeoutMs) {
  const end = performance.now() + timeoutMs
  while (performance.now() < end) {
    if (pred()) return true
    await sleep(10)
  }
  return pred()
}

const loadavg = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).map(Number)

// A line for a progress file, so that a run cut short still leaves its figures.
function progress(file, text) {
  fs.appendFileSync(file, `${new Date().toISOString()} ${text}\n`)
}

module.exports = { sleep, log, waitFor, loadavg, progress }
