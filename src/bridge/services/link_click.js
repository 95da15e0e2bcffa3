(function () {
  "use strict";
  var bridge = window[@GLOBAL@];
  if (window.top !== window || !bridge) return;
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var node = event.target;
    while (node && node.nodeType !== 1) node = node.parentNode;
    var link = node && node.closest ? node.closest("a[href]") : null;
    if (!link) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try { url = new URL(link.href, window.location.href); } catch (e) { return; }
    if (url.origin === window.location.origin || schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    bridge.invoke("plugin:opener|open_url", { url: url.href });
  }, true);
})();
