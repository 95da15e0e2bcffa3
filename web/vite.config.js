import { copyFileSync, mkdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { bridgeGlobal } from './scripts/bridge_global.js'

// The two Ubuntu faces come from the font package, under the names the stylesheet uses. They are copied
// into node_modules' cache rather than into assets/, so that a build writes nothing into the sources.
const fontDir = fileURLToPath(new URL('./node_modules/.cache/vellmark-fonts/', import.meta.url))

function ubuntuFonts() {
  return {
    name: 'ubuntu-fonts',
    buildStart() {
      const pkg = dirname(createRequire(import.meta.url).resolve('@expo-google-fonts/ubuntu/package.json'))
      mkdirSync(fontDir, { recursive: true })
      copyFileSync(join(pkg, '400Regular', 'Ubuntu_400Regular.ttf'), join(fontDir, 'Ubuntu-Regular.ttf'))
      copyFileSync(join(pkg, '700Bold', 'Ubuntu_700Bold.ttf'), join(fontDir, 'Ubuntu-Bold.ttf'))
    },
  }
}

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [ubuntuFonts(), vue()],
  // The page and its tests find the host's bridge under this name.
  define: { __BRIDGE_GLOBAL__: JSON.stringify(bridgeGlobal) },
  resolve: {
    alias: { '@fonts': fontDir },
  },
  build: {
    // The page module opens the store with a top-level await.
    target: 'es2022',
    // The icons travel inside the stylesheet; fonts and logo stay files of their own.
    assetsInlineLimit: (file) => file.endsWith('.svg'),
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.js'],
  },
})
