// Defines window.ipc (fixed, frozen; one member postMessage taking a text). The binding is
// taken out of the page's reach at once; a page that cannot see it cannot forge a sender.
(() => {
  const name = __TEMPLATE_binding__;
  let post = typeof window[name] === 'function' ? window[name] : null;
  if (post) delete window[name];
  const postMessage = function postMessage(message) {
    if (!post && typeof window[name] === 'function') { post = window[name]; delete window[name]; }
    if (post && typeof message === 'string') post(message);
  };
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage }) });
})();
