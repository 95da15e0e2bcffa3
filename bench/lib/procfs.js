// The process trees the bench measures, read from /proc: their processes, PSS and private pages, CPU
// ticks, and which part of a client each process is.
'use strict'

const { spawnSync } = require('node:child_process')
const fs = require('node:fs')
const path = require('node:path')
const { performance } = require('node:perf_hooks')
const { sleep } = require('./util.js')

const CLK_TCK = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim() || 100)

function stat(pid) {
  try {
    const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
    const rest = s.slice(s.lastIndexOf(')') + 2).split(' ')
    const comm = s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'))
    const n = (i) => Number(rest[i])
    return { pid: Number(pid), comm, ppid: n(1), own: n(11) + n(12), start: n(19) }
  } catch {
    return null
  }
}

// One reading of /proc serves every watch that samples within 100 ms of it: several clients watched
// at once would otherwise read every process's stat several times each quarter second.
let scanned = { t: -Infinity, byParent: null }
function processesByParent() {
  const now = performance.now()
  if (now - scanned.t < 100) return scanned.byParent
  const byParent = new Map()
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    const st = stat(name)
    if (!st) continue
    if (!byParent.has(st.ppid)) byParent.set(st.ppid, [])
    byParent.get(st.ppid).push(st)
  }
  scanned = { t: now, byParent }
  return byParent
}

// The tree of `root` (ppid walk), root first.
function treeStats(root) {
  const byParent = processesByParent()
  const rootStat = stat(root)
  if (!rootStat) return []
  const out = []
  const queue = [rootStat]
  while (queue.length) {
    const st = queue.shift()
    out.push(st)
    queue.push(...(byParent.get(st.pid) ?? []))
  }
  return out
}

const tree = (root) => treeStats(root).map((st) => st.pid)

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))
    return m ? Number(m[1]) : 0
  } catch {
    return 0
  }
}

const treePssMiB = (root) => tree(root).reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024

// The content view's web process is the one that maps the extension only the content's web context
// loads (seen through bwrap at the same path); the display page's web process maps none. The floor has
// no display page, so its one web process is "web".
const CONTENT_EXTENSION = 'size_extension.so'

// Which part of a tree a process is: host (our UI process, the floor's, Chromium's browser process),
// page (the display page's web process), web (the content's web process, the floor's, Chromium's
// renderers), network, gpu, utility, other (bwrap, our log filter, zygotes). `client` is the client's
// kind: ours, floor or chromium.
function role(pid, root, client) {
  if (pid === root) return 'host'
  let cmd
  try {
    cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/)
  } catch {
    return 'other'
  }
  const exe = path.basename(cmd[0] ?? '')
  if (exe.startsWith('WebKitWebProcess')) {
    let maps = ''
    try { maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8') } catch {}
    return client !== 'ours' || maps.includes(CONTENT_EXTENSION) ? 'web' : 'page'
  }
  if (exe.startsWith('WebKitNetworkProcess')) return 'network'
  const type = cmd.find((a) => a.startsWith('--type='))
  if (type === '--type=renderer') return 'web'
  if (type === '--type=gpu-process') return 'gpu'
  if (type === '--type=utility') return cmd.some((a) => a.includes('NetworkService')) ? 'network' : 'utility'
  return 'other'
}

// The tree's PSS and private pages (MiB), and PSS by role, from one read of each process: while a page
// loads, figures read one after the other can be tens of MiB apart. Private pages (USS), unlike PSS, do
// not fall when other programs map the same libraries, so they hold on a machine where other runs go on.
function treeMemory(root, client) {
  const out = { pss: 0, uss: 0, roles: {} }
  for (const pid of tree(root)) {
    let text = ''
    try { text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8') } catch {}
    const pss = Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0) / 1024
    const uss = [...text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)].reduce((sum, m) => sum + Number(m[1]), 0) / 1024
    const r = role(pid, root, client)
    out.pss += pss
    out.uss += uss
    out.roles[r] = (out.roles[r] ?? 0) + pss
  }
  return out
}

// PSS per process of the tree (MiB), by command name, to see which one grows.
function processPss(root) {
  const out = {}
  for (const pid of tree(root)) {
    let comm = String(pid)
    try { comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() } catch {}
    const mib = pssKiB(pid) / 1024
    if (mib > 0.5) out[comm] = Math.round(((out[comm] ?? 0) + mib) * 10) / 10
  }
  return out
}

function treeTicks(root) {
  const m = new Map()
  for (const st of treeStats(root)) m.set(st.pid, st.own)
  return m
}

// CPU of the tree over `ms`, in percent of one core, in all and by role; only processes alive at both
// ends count.
async function idleCpuPercent(root, ms, client) {
  const a = treeTicks(root)
  const t0 = performance.now()
  await sleep(ms)
  const b = treeTicks(root)
  const elapsed = (performance.now() - t0) / 1000
  let ticks = 0
  const roles = {}
  for (const [pid, t] of b) {
    if (!a.has(pid)) continue
    ticks += t - a.get(pid)
    const r = role(pid, root, client)
    roles[r] = (roles[r] ?? 0) + (100 * (t - a.get(pid))) / CLK_TCK / elapsed
  }
  return { total: (100 * ticks) / CLK_TCK / elapsed, roles }
}

module.exports = { CLK_TCK, treeStats, tree, pssKiB, treePssMiB, role, treeMemory, processPss, treeTicks, idleCpuPercent }
