// One client watched over a long run: the tree's PSS and CPU sampled every 250 ms, and the display
// page's ticks as the server sees them. Used by the deck, leak, soak and Netdata parts.
'use strict'

const { performance } = require('node:perf_hooks')
const { CLK_TCK, treeStats, pssKiB } = require('./procfs.js')

// Samples the tree of `root` every 250 ms: the CPU it has used since the start and, every `pssEveryMs`, its
// PSS, that of the content's web processes (every web process but the oldest, which is the display
// page's, for our client) and their number. CPU is each process's own time as last seen, summed over
// every process ever seen in the tree, so that processes that ended still count: their parents' reaped
// time does not hold them, since a web process ended with its sandbox is reaped outside the tree (it
// lost two thirds of the CPU of a fresh view per tick). What a process spends in its last 250 ms is missed.
class Watch {
  constructor(root, { pssEveryMs = 250, ours = true } = {}) {
    this.root = root
    this.ours = ours
    this.samples = []
    this.t0 = performance.now()
    this.own = new Map()
    this.cpu0 = null
    this.cpu = 0
    this.lastPss = -Infinity
    this.pssEveryMs = pssEveryMs
    this.timer = setInterval(() => this.sample(), 250)
    this.sample()
  }

  sample(force = false) {
    const procs = treeStats(this.root)
    if (!procs.length) return null
    for (const p of procs) this.own.set(`${p.pid}:${p.start}`, p.own)
    let cpu = 0
    for (const v of this.own.values()) cpu += v
    if (this.cpu0 === null) this.cpu0 = cpu
    this.cpu = ((cpu - this.cpu0) * 1000) / CLK_TCK
    const now = performance.now()
    if (!force && now - this.lastPss < this.pssEveryMs) return null
    this.lastPss = now
    let total = 0, content = 0
    const web = procs.filter((p) => p.comm.startsWith('WebKitWebProces')).sort((a, b) => a.start - b.start)
    const page = this.ours ? web[0]?.pid : undefined
    const contentPids = new Set(web.filter((p) => p.pid !== page).map((p) => p.pid))
    for (const p of procs) {
      const kib = pssKiB(p.pid)
      total += kib
      if (contentPids.has(p.pid)) content += kib
    }
    const s = { t: now, pss: total / 1024, content: content / 1024, views: contentPids.size, cpuMs: this.cpu }
    this.samples.push(s)
    return s
  }

  // The sample nearest to time `t`.
  at(t) {
    let best = null
    for (const s of this.samples) if (!best || Math.abs(s.t - t) < Math.abs(best.t - t)) best = s
    return best
  }

  now() {
    return this.sample(true) ?? this.samples.at(-1)
  }

  // The mean of the samples from `from` to `to`: the size over one period, whatever part of a renewal
  // or a frame's replacement an instant would catch.
  mean(from, to) {
    const inside = this.samples.filter((s) => s.t >= from && s.t <= to)
    if (!inside.length) return this.at((from + to) / 2)
    const avg = (key) => inside.reduce((sum, s) => sum + s[key], 0) / inside.length
    return { t: (from + to) / 2, pss: avg('pss'), content: avg('content'), cpuMs: this.at(to).cpuMs }
  }

  max(key, from = 0, to = Infinity) {
    let best = null
    for (const s of this.samples) if (s.t >= from && s.t <= to && (!best || s[key] > best[key])) best = s
    return best
  }

  stop() {
    clearInterval(this.timer)
  }
}

// The display page's ticks among the requests of its address (times): the fresh view of a renewal and the
// reload that revalidates it straight after come as a second request within a period, and are one tick.
function ticks(times, periodMs) {
  const out = []
  for (const t of times) if (!out.length || t - out.at(-1) >= 0.7 * periodMs) out.push(t)
  return out
}

// Ticks that never came: a gap of more than 1.5 periods counts as round(gap / period) - 1.
function lostTicks(tickTimes, periodMs) {
  let lost = 0, longest = 0
  for (let i = 1; i < tickTimes.length; i++) {
    const gap = tickTimes[i] - tickTimes[i - 1]
    longest = Math.max(longest, gap)
    if (gap > 1.5 * periodMs) lost += Math.round(gap / periodMs) - 1
  }
  return { lost, longest }
}

module.exports = { Watch, ticks, lostTicks }
