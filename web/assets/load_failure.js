// What the operator reads when the address could not be shown, by the host's kind of failure.
// "scheme" is the page's own: a stored address that is no web address is never asked for.
const REASONS = {
  refused: () => 'der Server hat die Verbindung abgelehnt.',
  dns: () => 'der Name des Servers wurde nicht gefunden.',
  tls: () => 'die sichere Verbindung zum Server ist gescheitert.',
  http: ({ status }) =>
    Number.isInteger(status) ? `der Server antwortete mit dem Status ${status}.` : 'der Server antwortete mit einem Fehlerstatus.',
  timeout: () => 'der Server hat nicht rechtzeitig geantwortet.',
  network: () => 'es besteht keine Verbindung zum Server.',
  scheme: () => 'die Adresse beginnt nicht mit http:// oder https://.',
}

// Answers that say nothing about the address: the display went off, or a later load took over.
const NO_VERDICT = new Set(['off', 'superseded'])

// The reason of a failed load, or null when the answer is no failure. An answer the page does not
// understand has failed.
export function failureReason(answer) {
  if (answer?.shown === true) return null
  const reason = answer?.reason
  if (NO_VERDICT.has(reason?.kind)) return null
  return typeof reason === 'object' && reason !== null ? reason : { kind: 'failed', text: '' }
}

export function reasonText(reason) {
  const known = REASONS[reason.kind]
  if (known) return known(reason)
  const text = typeof reason.text === 'string' ? reason.text.trim() : ''
  return text || 'unbekannter Fehler.'
}
