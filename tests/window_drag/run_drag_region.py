#!/usr/bin/env python3
"""Runs the drag-region script in headless Chromium with a recording stand-in for
`__SHELL_INTERNALS__.invoke` and checks which presses drag, which toggle maximise and which do
nothing. The script only calls invoke, so a recorder is all the bridge it needs.

Usage: run_drag_region.py <dump_drag_region binary> <chromium>
"""
import html
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

DRAG = "plugin:window|start_dragging"
TOGGLE = "plugin:window|internal_toggle_maximize"

# id of the pressed element, mouse button, click count, commands expected.
CASES = [
    ("empty-attr", 0, 1, [DRAG]),
    ("true-attr", 0, 1, [DRAG]),
    ("true-attr", 0, 2, [TOGGLE]),
    ("true-child", 0, 1, []),
    ("deep-span", 0, 1, [DRAG]),
    ("deep-button", 0, 1, []),
    ("deep-button-inner", 0, 1, []),
    ("deep-button-marked", 0, 1, [DRAG]),
    ("deep-false-child", 0, 1, []),
    ("deep-other-value", 0, 1, [DRAG]),
    ("deep-role-button", 0, 1, []),
    ("deep-role-unknown", 0, 1, [DRAG]),
    ("deep-tabindex-0", 0, 1, []),
    ("deep-tabindex-minus-1", 0, 1, [DRAG]),
    ("deep-editable", 0, 1, []),
    ("deep-editable-false", 0, 1, [DRAG]),
    ("deep-link", 0, 1, []),
    ("deep-svg", 0, 1, [DRAG]),
    ("true-attr", 1, 1, []),  # middle button
    ("true-attr", 2, 1, []),  # right button
    ("true-attr", 0, 3, []),  # third press in a row
    ("true-attr", 0, 0, []),
    ("plain", 0, 1, []),
    ("shadow-inner", 0, 1, [DRAG]),
    ("shadow-inner-child", 0, 1, []),
]

BODY = """
<div id="empty-attr" data-shell-drag-region>empty</div>
<div id="true-attr" data-shell-drag-region="true">true<span id="true-child">child</span></div>
<div data-shell-drag-region="deep">
  <span id="deep-span">span</span>
  <button id="deep-button"><b id="deep-button-inner">in</b></button>
  <button id="deep-button-marked" data-shell-drag-region="true">marked</button>
  <div data-shell-drag-region="false"><span id="deep-false-child">x</span></div>
  <span id="deep-other-value" data-shell-drag-region="maybe">maybe</span>
  <div id="deep-role-button" role="button">r</div>
  <div id="deep-role-unknown" role="banner">r</div>
  <div id="deep-tabindex-0" tabindex="0">t</div>
  <div id="deep-tabindex-minus-1" tabindex="-1">t</div>
  <div id="deep-editable" contenteditable>e</div>
  <div id="deep-editable-false" contenteditable="false">e</div>
  <a id="deep-link" href="#x">a</a>
  <svg><rect id="deep-svg" width="5" height="5"/></svg>
</div>
<p id="plain">plain</p>
<div id="host"></div>
<pre id="result"></pre>
"""

TEST = """
const calls = []
Object.defineProperty(window, '__SHELL_INTERNALS__', {
  value: { invoke(...args) { calls.push(args) ; return Promise.resolve(null) } }
})
"""

RUN = """
const host = document.getElementById('host')
const root = host.attachShadow({ mode: 'open' })
root.innerHTML = '<div id="shadow-inner" data-shell-drag-region="true">s<i id="shadow-inner-child">c</i></div>'
let seenByPage = 0
document.addEventListener('mousedown', () => { seenByPage++ })
const find = (id) => document.getElementById(id) || root.getElementById(id)
const results = CASES.map(([id, button, detail]) => {
  calls.length = 0
  seenByPage = 0
  const event = new MouseEvent('mousedown', { button, detail, bubbles: true, composed: true, cancelable: true })
  find(id).dispatchEvent(event)
  return { id, button, detail, calls: calls.map((c) => c), prevented: event.defaultPrevented, seenByPage }
})
document.getElementById('result').textContent = JSON.stringify(results)
"""


def main():
    dump, chromium = sys.argv[1], sys.argv[2]
    script = subprocess.run([dump], check=True, capture_output=True, text=True, timeout=30).stdout
    wrapped = "(function () { " + script + " })();"
    page = ("<!doctype html><html><head><meta charset=utf-8><script>" + TEST + "</script><script>" + wrapped +
            "</script></head><body>" + BODY + "<script>const CASES = " + json.dumps(CASES) + "\n" + RUN +
            "</script></body></html>")
    with tempfile.TemporaryDirectory(prefix="qv-drag-") as tmp:
        path = Path(tmp) / "drag.html"
        path.write_text(page)
        argv = [chromium, "--headless=new", "--disable-gpu", "--no-first-run", f"--user-data-dir={tmp}/profile",
                "--dump-dom", path.as_uri()]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")
        out = subprocess.run(argv, capture_output=True, text=True, timeout=90).stdout
    m = re.search(r'<pre id="result">(.*?)</pre>', out, re.S)
    if not m or not m.group(1):
        print("drag-region: the page gave no result", file=sys.stderr)
        print(out[-2000:], file=sys.stderr)
        return 1
    results = json.loads(html.unescape(m.group(1)))
    failures = 0
    for (id_, button, detail, want), got in zip(CASES, results):
        commands = [c[0] for c in got["calls"]]
        problems = []
        if commands != want:
            problems.append(f"commands {commands}, expected {want}")
        if any(len(c) != 1 for c in got["calls"]):
            problems.append(f"invoke must get the command key alone, got {got['calls']}")
        dragged = bool(want)
        if got["prevented"] != dragged:
            problems.append(f"defaultPrevented {got['prevented']}")
        if got["seenByPage"] != (0 if dragged else 1):
            problems.append(f"the page's own listener ran {got['seenByPage']} times")
        label = f"{id_} button={button} detail={detail}"
        if problems:
            failures += 1
            print(f"FAIL {label}: " + "; ".join(problems))
        else:
            print(f"ok   {label}")
    print(f"drag-region: {len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
