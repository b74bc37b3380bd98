// window.alert and window.confirm go to the dialog facility. alert does not wait; confirm
// returns a promise of whether "Ok" was chosen. window.prompt is left alone.
(function () {
  'use strict';
  const invoke = window.__ZUNRI_INTERNALS__.invoke;
  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: arguments.length > 0 ? String(message) : '' }).catch(() => {});
  };
  window.confirm = async function confirm(message) {
    const answer = await invoke('plugin:dialog|message', {
      message: arguments.length > 0 ? String(message) : '',
      buttons: 'OkCancel',
    });
    return answer === 'Ok';
  };
})();
