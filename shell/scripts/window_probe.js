// The window's queries, read in a world of the page's main frame apart from the page's own script,
// where the page cannot replace what these names give. The value is the script's last expression.
({
  dpr: window.devicePixelRatio,
  iw: window.innerWidth, ih: window.innerHeight, ow: window.outerWidth, oh: window.outerHeight,
  sl: typeof screen.left === 'number' ? screen.left : 0, st: typeof screen.top === 'number' ? screen.top : 0,
  sw: screen.width, sh: screen.height,
  al: screen.availLeft, at: screen.availTop, aw: screen.availWidth, ah: screen.availHeight,
  focus: document.hasFocus(),
  dark: window.matchMedia('(prefers-color-scheme: dark)').matches
})
