// Drag regions: a primary-button press inside an element marked with
// data-zunri-drag-region asks the window to start a move (one click) or to toggle
// maximize (double click). Clickable elements inside a region keep their clicks.
(function () {
  'use strict';
  const attribute = 'data-zunri-drag-region';
  const clickableTags = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  const clickableRoles = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];
  const isClickable = (element) => {
    if (clickableTags.includes(element.tagName)) return true;
    if (element.hasAttribute('contenteditable') && element.getAttribute('contenteditable') !== 'false') return true;
    if (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') return true;
    return element.hasAttribute('role') && clickableRoles.includes(element.getAttribute('role'));
  };
  const startsDrag = (event) => {
    for (const element of event.composedPath()) {
      if (!(element instanceof HTMLElement)) continue;
      if (!element.hasAttribute(attribute)) {
        if (isClickable(element)) return false;
        continue;
      }
      const value = element.getAttribute(attribute);
      if (value === 'false') return false;
      if (value === 'deep') return true;
      if ((value === '' || value === 'true') && element === event.target) return true;
    }
    return false;
  };
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!startsDrag(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    window.__ZUNRI_INTERNALS__.invoke(command).catch(() => {});
  });
})();
