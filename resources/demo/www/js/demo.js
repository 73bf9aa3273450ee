// The demo pages: shows what the shell tells a page, starts the script
// bridge and calls native handlers from the buttons.
(function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  function show(id, text) { var el = $(id); if (el) el.textContent = text; }

  show('ua', navigator.userAgent);
  show('here', location.href);

  var bridge = null;
  function bridgeReady(b) {
    bridge = b;
    show('bridge-state', 'ready: the buttons below call native handlers');
  }
  // The bridge object arrives through window.VMRACallbacks once the shell
  // has answered the bridge-loaded address.
  if (window.Velomira) {
    bridgeReady(window.Velomira);
  } else {
    window.VMRACallbacks = (window.VMRACallbacks || []).concat([bridgeReady]);
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = 'https://__bridge_loaded__';
    document.documentElement.appendChild(frame);
    setTimeout(function () { if (frame.parentNode) frame.parentNode.removeChild(frame); }, 0);
    setTimeout(function () {
      if (!bridge) show('bridge-state', 'not available on this page');
    }, 3000);
  }

  function describe(answer) {
    try {
      var r = JSON.parse(answer);
      if (r.success) return 'success: ' + r.text;
      var e = JSON.parse(r.text);
      return 'error ' + e.errorCode + ': ' + e.errorMessage;
    } catch (x) {
      return String(answer);
    }
  }

  // Handlers that only act: the bridge never answers them.
  var silent = ['setClipboardText', 'appSettings', 'uiNavigation', 'uiShare', 'uiActions',
                'uiRefresh', 'backToHome', 'open', 'setOptions', 'openInBrowser', 'toast', 'exit'];

  Array.prototype.forEach.call(document.querySelectorAll('[data-call]'), function (button) {
    button.addEventListener('click', function () {
      var name = button.getAttribute('data-call');
      var section = button.closest('section');
      var out = section && section.querySelector('pre.result');
      var outId = out ? out.id : 'call-result';
      var data = JSON.parse(button.getAttribute('data-args') || '{}');
      // A page's own relative link becomes absolute before it leaves the page.
      var relative = button.getAttribute('data-relative');
      if (relative === 'url' && !data.url) data.url = location.href;
      else if (relative && typeof data[relative] === 'string') data[relative] = new URL(data[relative], location.href).href;
      if (!bridge) { show(outId, 'the script bridge is not available on this page'); return; }
      if (silent.indexOf(name) >= 0) {
        bridge.callHandler(name, data);
        show(outId, name + ' sent (this handler gives no answer)');
        return;
      }
      show(outId, name + ' …');
      bridge.callHandler(name, data, function (answer) { show(outId, name + ' → ' + describe(answer)); });
    });
  });

  var panels = {
    alert: function () { alert('这是一个提示。\nAn alert from the page.'); return 'alert closed'; },
    confirm: function () { return 'confirm → ' + confirm('继续吗？ Go on?'); },
    prompt: function () { return 'prompt → ' + prompt('你的名字？ Your name?', 'Velomira'); }
  };
  Object.keys(panels).forEach(function (id) {
    var b = $(id);
    if (b) b.addEventListener('click', function () { show('panel-result', panels[id]()); });
  });

  var reload = $('reload');
  if (reload) reload.addEventListener('click', function (e) { e.preventDefault(); location.reload(); });
  var close = $('close');
  if (close) close.addEventListener('click', function () { window.close(); });
})();
