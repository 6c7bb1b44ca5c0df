// Window module: drag regions marked with data-vantle-drag-region. A press on
// a region starts a window drag; a double click toggles maximize.
'use strict';
const osName = __TEMPLATE_os_name__;
const dragAttribute = 'data-vantle-drag-region';
const HTMLElementType = window.HTMLElement;
const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

function isClickable(element) {
  if (clickableTags.has(element.tagName)) {
    return true;
  }
  if (element.hasAttribute('contenteditable') && element.getAttribute('contenteditable') !== 'false') {
    return true;
  }
  if (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') {
    return true;
  }
  const role = element.getAttribute('role');
  return role !== null && clickableRoles.has(role);
}

function isDragRegion(event) {
  for (const element of event.composedPath()) {
    if (!(element instanceof HTMLElementType)) {
      continue;
    }
    const hasAttribute = element.hasAttribute(dragAttribute);
    if (!hasAttribute) {
      if (isClickable(element)) {
        return false;
      }
      continue;
    }
    const value = element.getAttribute(dragAttribute);
    if (value === 'false') {
      return false;
    }
    if (value === 'deep') {
      return true;
    }
    if (value === '' || value === 'true') {
      return element === event.target;
    }
  }
  return false;
}

const invoke = (command) => window.__VANTLE_INTERNALS__.invoke(command).catch(() => {});
let pressPosition = null;

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
    return;
  }
  if (osName === 'macos' && event.detail === 2) {
    pressPosition = { x: event.clientX, y: event.clientY };
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  invoke('plugin:window|' + (event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'));
});

if (osName === 'macos') {
  document.addEventListener('mouseup', (event) => {
    if (event.button === 0 && event.detail === 2 && pressPosition !== null
      && event.clientX === pressPosition.x && event.clientY === pressPosition.y && isDragRegion(event)) {
      invoke('plugin:window|internal_toggle_maximize');
    }
  });
}
