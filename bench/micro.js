// The micro-benchmarks of the hot paths (vd_micro_bench, Google Benchmark, 5 repetitions) and their
// ratio to the bare Brotli decode.
'use strict'

const { spawnSync } = require('node:child_process')
const fs = require('node:fs')
const path = require('node:path')
const { stats, fmt, fmtStats, table } = require('./lib/stats.js')
const { log } = require('./lib/util.js')

function microBench(o) {
  const out = path.join(o.build, 'micro-bench.json')
  log('micro-benchmarks ...')
  const r = spawnSync(path.join(o.build, 'bench', 'vd_micro_bench'), ['--benchmark_repetitions=5', '--benchmark_min_time=0.1', `--benchmark_out=${out}`,
    '--benchmark_out_format=json', '--benchmark_format=console'], { stdio: ['ignore', 'ignore', 'inherit'] })
  if (r.status !== 0) throw new Error('the micro-benchmarks failed')
  const byName = new Map()
  for (const b of JSON.parse(fs.readFileSync(out, 'utf8')).benchmarks) {
    if (b.run_type !== 'iteration') continue
    const name = b.run_name ?? b.name
    if (!byName.has(name)) byName.set(name, [])
    byName.get(name).push(b.real_time * { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[b.time_unit ?? 'ns'])
  }
  return byName
}

function microReport(micro) {
  const lines = []
  const checks = []
  if (micro.size) {
    lines.push('Micro-benchmarks (ns per call, 5 repetitions):')
    const urows = [['benchmark', 'min / median / max', 'ratio to bare decode']]
    for (const [name, times] of micro) {
      const st = stats(times)
      let ratio = ''
      if (name.startsWith('answer/')) {
        const bare = stats(micro.get('bare_decode' + name.slice(6)) ?? [])
        ratio = fmt(st.med / bare.med, 2)
        checks.push([`content answer ${name.slice(6)} <= 1.2 x bare decode`, st.med / bare.med <= 1.2, `${ratio} x`])
      }
      urows.push([name, fmtStats(st, 0), ratio])
    }
    lines.push(table(urows, [52, 34, 20]))
    lines.push('')
  }
  return { lines, checks }
}

module.exports = { microBench, microReport }
