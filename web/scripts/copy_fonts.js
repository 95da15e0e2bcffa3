// Copies the two Ubuntu faces out of the font package, under the names the stylesheet uses.
import { copyFileSync, mkdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const require = createRequire(import.meta.url)
const pkg = dirname(require.resolve('@expo-google-fonts/ubuntu/package.json'))
const target = fileURLToPath(new URL('../assets/fonts/', import.meta.url))

mkdirSync(target, { recursive: true })
copyFileSync(join(pkg, '400Regular', 'Ubuntu_400Regular.ttf'), join(target, 'Ubuntu-Regular.ttf'))
copyFileSync(join(pkg, '700Bold', 'Ubuntu_700Bold.ttf'), join(target, 'Ubuntu-Bold.ttf'))
