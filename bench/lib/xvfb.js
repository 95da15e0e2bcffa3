// Xvfb servers of the bench's own (a free display picked with -displayfd) and what it reads of their
// screens: windows found by name, their geometry, captures as RGB bytes.
'use strict'

const { execFile, spawn } = require('node:child_process')
const fs = require('node:fs')

function startXvfb(screen = '1280x800x24') {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', screen, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    })
    let buf = ''
    xvfb.stdio[3].on('data', (d) => {
      buf += d
      if (buf.includes('\n')) resolve({ proc: xvfb, display: `:${buf.trim()}`, stop: () => xvfb.kill('SIGTERM') })
    })
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
}

// An X tool run against `display`; its standard output.
const x = (display, tool, args, options = {}) => new Promise((resolve, reject) => {
  execFile(tool, args, { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 << 20, ...options }, (err, stdout) =>
    (err ? reject(err) : resolve(stdout)))
})

async function findWindow(display, name = '^Vellmark - Display$') {
  try {
    const ids = (await x(display, 'xdotool', ['search', '--onlyvisible', '--name', name])).trim().split('\n')
    return ids.filter(Boolean).at(-1) ?? null
  } catch {
    return null
  }
}

async function geometry(display, id) {
  const info = await x(display, 'xwininfo', ['-id', id])
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') }
}

// One capture of the area `g` of the screen, as RGB bytes.
const capture = (display, g) =>
  x(display, 'import', ['-window', 'root', '-crop', `${g.width}x${g.height}+${g.x}+${g.y}`, '-depth', '8', 'rgb:-'], { encoding: 'buffer' })

function savePpm(file, g, raw) {
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${g.width} ${g.height}\n255\n`), raw]))
}

module.exports = { startXvfb, x, findWindow, geometry, capture, savePpm }
