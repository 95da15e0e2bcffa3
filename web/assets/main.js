import { createApp } from 'vue'
import App from './App.vue'
import { Store } from './bridge.js'
const store = await Store.load('store.json', { autoSave: false })
createApp(App, { store }).mount('#app')
