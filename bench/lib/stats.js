// Statistics and the table's formats.
'use strict'

function stats(values) {
  const v = values.filter(Number.isFinite).sort((a, b) => a - b)
  if (!v.length) return { min: NaN, med: NaN, max: NaN, n: 0 }
  const mid = v.length >> 1
  return { min: v[0], med: v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2, max: v[v.length - 1], n: v.length }
}

const fmt = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : 'n/a')
const fmtStats = (s, d) => `${fmt(s.min, d)} / ${fmt(s.med, d)} / ${fmt(s.max, d)}`
const pad = (s, n) => String(s).padEnd(n)
const verdict = (ok) => (ok ? 'PASS' : 'MISS')

function table(rows, widths) {
  return rows.map((r) => r.map((c, i) => pad(c, widths[i])).join('  ').trimEnd()).join('\n')
}

module.exports = { stats, fmt, fmtStats, verdict, table }
