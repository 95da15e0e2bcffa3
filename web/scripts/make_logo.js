// Draws assets/logo.png: a green emblem holding a small framed board with the name, then "Display".
// Needs ImageMagick 6 (/usr/bin/convert) and the Ubuntu font package from node_modules.
import { execFileSync } from 'node:child_process'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const require = createRequire(import.meta.url)
const fonts = dirname(require.resolve('@expo-google-fonts/ubuntu/package.json'))
const bold = join(fonts, '700Bold', 'Ubuntu_700Bold.ttf')
const out = fileURLToPath(new URL('../assets/logo.png', import.meta.url))

execFileSync('/usr/bin/convert', [
  '-size', '600x200', 'xc:none',
  // emblem
  '-fill', '#00a65a', '-draw', 'roundrectangle 8,8 192,192 26,26',
  // board on its stand
  '-fill', '#ffffff', '-draw', 'rectangle 96,140 104,166',
  '-draw', 'rectangle 70,162 130,170',
  '-fill', '#1e2b31', '-stroke', '#ffffff', '-strokewidth', '7',
  '-draw', 'roundrectangle 28,52 172,142 8,8',
  '-stroke', 'none', '-fill', '#ffffff', '-font', bold, '-pointsize', '27',
  '-gravity', 'northwest', '-annotate', '+41+80', 'Vellmark',
  // word mark
  '-pointsize', '104', '-annotate', '+214+34', 'Display',
  '-strip', '-define', 'png:exclude-chunks=date,time', '-depth', '8', `PNG32:${out}`,
])
