(function () {
  "use strict";
  var ORIGIN = @ORIGIN@;
  // The host's rule too: the origin itself, or the origin followed by a path, a query or a fragment.
  var href = String(window.location.href);
  var rest = href.slice(ORIGIN.length);
  var ours = href.indexOf(ORIGIN) === 0 && (rest === "" || "/?#".indexOf(rest.charAt(0)) >= 0);
  if (window.top !== window || !ours) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[@CHANNEL@];
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var SECRET = @SECRET@;
  var START_MODE = @START@;
  var escapeHandler = null;
  var callbacks = new Map();
  var nextCallback = 1;

  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function run(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(data);
  }
  function payloadOf(args) {
    if (args instanceof ArrayBuffer) return { bytes: Array.from(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      return { bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    }
    return { json: args === undefined ? {} : args };
  }
  function textOf(error) {
    return String(error && error.message !== undefined ? error.message : error);
  }
  // One message and the host's answer: its value, or its error value. An answer that cannot be read
  // rejects too, rather than leaving the call pending for ever.
  function call(message) {
    return post(JSON.stringify(message)).then(function (answer) {
      var outcome = null;
      try {
        outcome = JSON.parse(answer);
      } catch (e) {}
      if (!outcome || typeof outcome !== "object") throw "unreadable answer from the host";
      if (!outcome.ok) throw outcome.value;
      return outcome.value;
    }, function (error) {
      throw textOf(error);
    });
  }
  function invoke(name, args, options) {
    return new Promise(function (resolve) {
      resolve(call({ secret: SECRET, name: String(name), payload: payloadOf(args), options: options === undefined ? null : options }));
    });
  }
  // The page's console lines go to the host's standard output, where operators look for them.
  ["log", "info", "warn", "error", "debug"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      var text = Array.prototype.map.call(arguments, function (value) {
        if (typeof value === "string") return value;
        try {
          var json = JSON.stringify(value);
          return json === undefined ? String(value) : json;
        } catch (e) {
          return String(value);
        }
      }).join(" ");
      post(JSON.stringify({ secret: SECRET, console: level, text: text })).catch(function () {});
      return original.apply(console, arguments);
    };
  });
  // The host takes Escape before the document sees it and hands it over here; the answer tells the
  // host that this document is alive. A press before the page has set its handler (while it starts)
  // is kept for the handler, or an Escape during a recovery would be lost.
  var escapesKept = 0;
  function onEscape(fn) {
    escapeHandler = typeof fn === "function" ? fn : null;
    while (escapeHandler && escapesKept > 0) {
      escapesKept--;
      escapeHandler();
    }
  }
  function escape() {
    if (escapeHandler) escapeHandler();
    else escapesKept++;
    return true;
  }
  // Tells the host whether the display is on, so that it can bring it back on and keep the screen lit.
  function display(on) {
    post(JSON.stringify({ secret: SECRET, display: !!on })).catch(function () {});
  }
  // Asks the host for a fresh load of `url` in the content view, at the display's `period` (ms) between
  // ticks. Settles once that load is on screen or has failed: { shown: true }, or
  // { shown: false, reason: { kind, status, text } }.
  function content(url, period) {
    var message = { secret: SECRET, content: String(url) };
    if (period !== undefined) message.period = Number(period) || 0;
    return call(message);
  }
  Object.defineProperty(window, @GLOBAL@, {
    value: Object.freeze({
      invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback, __run: run,
      startMode: START_MODE, onEscape: onEscape, __escape: escape, display: display, content: content
    }),
    writable: false, configurable: false, enumerable: false
  });
})();
