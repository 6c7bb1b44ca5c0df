// Zoom keys: Ctrl (Cmd on macOS) with -, = / + and 0, and Ctrl + wheel,
// change the web view's zoom level.
'use strict';
const osName = __TEMPLATE_os_name__;
let zoomLevel = 1;

function setZoom(level) {
  zoomLevel = Math.min(Math.max(level, 0.2), 10);
  window.__VANTLE_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: zoomLevel }).catch(() => {});
}

window.addEventListener('keydown', (event) => {
  const modifier = osName === 'macos' ? event.metaKey : event.ctrlKey;
  if (!modifier) {
    return;
  }
  if (event.key === '-') {
    setZoom(zoomLevel - 0.2);
  } else if (event.key === '=' || event.key === '+') {
    setZoom(zoomLevel + 0.2);
  } else if (event.key === '0') {
    setZoom(1);
  }
});

window.addEventListener('mousewheel', (event) => {
  if (!event.ctrlKey) {
    return;
  }
  event.preventDefault();
  setZoom(zoomLevel + (event.deltaY < 0 ? 0.2 : -0.2));
}, { passive: false });
