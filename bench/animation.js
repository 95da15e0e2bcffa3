// The animated dashboard under rendering variants: ours, the floor and Chromium kiosk at one window
// size (an Xvfb of its own, 800x600, which Chromium's kiosk window fills and which is our client's
// default size), each variant an environment or floor arguments. Runs interleaved (A B C A B C ...);
// CPU per process over a window after a settle, frames/s from the page's own counter, CPU per frame,
// and the load average at every run, since the machine may be shared.
'use strict'

const { dashboardRun } = require('./dashboard.js')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { loadavg } = require('./lib/util.js')

// name: [client, variant, what it is]. The floor takes acceleration and features as arguments; ours
// takes its rendering from the environment (GSK_RENDERER other than cairo means accelerated views), and
// a soft limit far off: the dashboard's heap grows by the collector's pacing, and a renewal inside the
// window would put a fresh process's start in the figures.
const OURS = { VELLMARK_CONTENT_MEMORY_MIB: '4096' }
const SHM = { WEBKIT_DMABUF_RENDERER_FORCE_SHM: '1' }
const CPU_PAINT = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' }
const ALWAYS = ['--hardware-acceleration=always']
const VARIANTS = {
  ours: ['ours', { env: OURS }, 'ours: acceleration never, GSK cairo (no renewal)'],
  'ours-30': ['ours', { env: { ...OURS, VELLMARK_CONTENT_FPS: '30' } }, 'ours, animations held to 30 frames/s'],
  'ours-40': ['ours', { env: { ...OURS, VELLMARK_CONTENT_FPS: '40' } }, 'ours, animations held to 40 frames/s'],
  'ours-45': ['ours', { env: { ...OURS, VELLMARK_CONTENT_FPS: '45' } }, 'ours, animations held to 45 frames/s'],
  floor: ['floor', {}, 'floor: acceleration never, GSK cairo'],
  'floor-heap': ['floor', { env: { GLIBC_TUNABLES: 'glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864' } },
    'floor, freed frames kept on the heap as our host keeps them'],
  'floor-30': ['floor', { args: ['--frame-rate=30'] }, 'floor, held to 30 frames/s by our script'],
  chromium: ['chromium', {}, 'Chromium kiosk --disable-gpu'],
  'floor-gl': ['floor', { env: { GSK_RENDERER: 'gl' } }, 'floor: never, GSK gl'],
  'floor-ac': ['floor', { args: ALWAYS }, 'floor: always (llvmpipe), GSK cairo'],
  'floor-ac-gl': ['floor', { args: ALWAYS, env: { GSK_RENDERER: 'gl' } }, 'floor: always (llvmpipe), GSK gl'],
  'floor-ac-cpu': ['floor', { args: ALWAYS, env: CPU_PAINT }, 'floor: always, Skia CPU painting, GSK cairo'],
  'floor-ac-cpu1': ['floor', { args: ALWAYS, env: { ...CPU_PAINT, WEBKIT_SKIA_CPU_PAINTING_THREADS: '1' } },
    'floor: always, Skia CPU painting, 1 thread'],
  'floor-ac-cpu0': ['floor', { args: ALWAYS, env: { ...CPU_PAINT, WEBKIT_SKIA_CPU_PAINTING_THREADS: '0' } },
    'floor: always, Skia CPU painting, 0 threads'],
  'floor-ac-cpu-shm': ['floor', { args: ALWAYS, env: { ...CPU_PAINT, ...SHM } },
    'floor: always, Skia CPU painting, shm buffers'],
  'floor-ac-nocanvas': ['floor', { args: [...ALWAYS, '--feature=-CanvasUsesAcceleratedDrawing'] },
    'floor: always, canvas drawn on the CPU'],
  'floor-ac-cpu-nocanvas': ['floor', { args: [...ALWAYS, '--feature=-CanvasUsesAcceleratedDrawing'], env: CPU_PAINT },
    'floor: always, CPU painting, CPU canvas'],
  'floor-ac-damage': ['floor', { args: [...ALWAYS, '--feature=UseDamagingInformationForCompositing'], env: CPU_PAINT },
    'floor: always, CPU painting, damage-driven compositing'],
  'floor-no60': ['floor', { args: ['--feature=-PreferPageRenderingUpdatesNear60FPS'] },
    'floor: never, no 60-fps preference'],
  'floor-vblank': ['floor', { env: { WEBKIT_FORCE_VBLANK_TIMER: '1' } }, 'floor: never, vblank timer forced'],
}

async function runAnimation(env, { runs, settleMs, windowMs, names }) {
  for (const n of names) if (!VARIANTS[n]) throw new Error(`unknown animation variant ${n}; known: ${Object.keys(VARIANTS).join(', ')}`)
  const results = Object.fromEntries(names.map((n) => [n, []]))
  const loads = []
  for (let i = 0; i < runs; i++) {
    for (const n of names) {
      const [client, variant] = VARIANTS[n]
      const before = loadavg()[0]
      const r = await dashboardRun(env, n, client, variant, settleMs, windowMs)
      loads.push(before)
      results[n].push(r)
    }
  }
  return { results, runs, settleMs, windowMs, loads }
}

function reportAnimation({ results, runs, settleMs, windowMs, loads }) {
  const lines = [`Animated dashboard by rendering variant (800x600; ${runs} interleaved runs; CPU over ${windowMs} ms after ` +
    `${settleMs} ms, % of one core, min / median / max; load average (1 min) at the runs' starts ` +
    `${fmt(Math.min(...loads))}-${fmt(Math.max(...loads))}):`]
  const rows = [['variant', 'tree CPU %', 'host %', 'web %', 'other %', 'frames/s', 'ms/frame', 'PSS MiB']]
  const chromium = results.chromium ? stats(results.chromium.map((r) => r.total)).med : NaN
  for (const [n, rs] of Object.entries(results)) {
    const part = (role) => stats(rs.map((x) => (Number.isFinite(x.total) ? x.split[role] ?? 0 : NaN))).med
    const rest = stats(rs.map((x) => x.total - (x.split.host ?? 0) - (x.split.web ?? 0))).med
    rows.push([n, fmtStats(stats(rs.map((x) => x.total)), 1), fmt(part('host')), fmt(part('web')), fmt(rest),
      fmt(stats(rs.map((x) => x.fps)).med), fmt(stats(rs.map((x) => (10 * x.total) / x.fps)).med),
      fmt(stats(rs.map((x) => x.pss)).med)])
  }
  lines.push(table(rows, [24, 20, 8, 8, 8, 9, 9, 8]))
  for (const n of Object.keys(results)) {
    const med = stats(results[n].map((r) => r.total)).med
    lines.push(`  ${n}: ${VARIANTS[n][2]}${Number.isFinite(chromium) ? `; ${fmt(med / chromium, 2)} x Chromium` : ''}`)
  }
  lines.push('')
  return { lines, checks: [] }
}

module.exports = { VARIANTS, runAnimation, reportAnimation }
