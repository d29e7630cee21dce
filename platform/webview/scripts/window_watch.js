// Runs in the layer's own world of every document: tells the layer when the window may have
// changed. Only the top frame speaks; a burst of events within one task is told once.
(() => {
  if (window.top !== window) return;
  const tell = __TEMPLATE_window_binding__;
  let told = false;
  const changed = () => {
    if (told) return;
    told = true;
    queueMicrotask(() => { told = false; tell(''); });
  };
  for (const type of ['resize', 'focus', 'blur']) addEventListener(type, changed);
  document.addEventListener('visibilitychange', changed);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', changed);
})();
