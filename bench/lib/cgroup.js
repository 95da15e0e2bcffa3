// A cgroup v2 per program, where the machine lets the bench make one: its cpu.stat counts the time of
// every process that ever ran inside, ended ones too.
'use strict'

const fs = require('node:fs')
const path = require('node:path')
const { sleep } = require('./util.js')

// The cgroup v2 hierarchy, where one is mounted and a folder can be made in it (its cpu.stat counts the
// time of every process that ever ran inside, ended ones too); null where not.
function cgroupRoot() {
  let mounts = ''
  try { mounts = fs.readFileSync('/proc/self/mounts', 'utf8') } catch {}
  const line = mounts.split('\n').find((l) => l.split(' ')[2] === 'cgroup2')
  return line ? line.split(' ')[1] : null
}

function makeCgroup(root, name) {
  if (!root) return null
  const dir = path.join(root, `vd-bench-${process.pid}-${name}`)
  try {
    fs.mkdirSync(dir)
    fs.readFileSync(path.join(dir, 'cpu.stat'))
    return dir
  } catch {
    return null
  }
}

const cgroupCpuMs = (dir) => Number(/^usage_usec (\d+)/m.exec(fs.readFileSync(path.join(dir, 'cpu.stat'), 'utf8'))[1]) / 1000

async function removeCgroup(dir) {
  for (let i = 0; dir && i < 50; i++) {
    try {
      fs.rmdirSync(dir)
      return
    } catch {
      await sleep(100)
    }
  }
}

module.exports = { cgroupRoot, makeCgroup, cgroupCpuMs, removeCgroup }
