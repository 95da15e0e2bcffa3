import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [vue()],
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
