// Web view module: window.print asks the native side to print the page.
'use strict';
window.print = function () {
  return window.__VANTLE_INTERNALS__.invoke('plugin:webview|print');
};
