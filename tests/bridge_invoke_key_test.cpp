/*
 * Checks the invoke key and the page script built from the embedded invoke template. A key is 20
 * Z85 characters for 16 bytes, read as four big-endian 32-bit groups of five digits each. The
 * template must hold each placeholder once and declare the key constant before the sender
 * function. Filling puts values in left to right, and a value is never scanned again. The last
 * test writes the filled script and a JavaScript harness to a temporary directory and runs them
 * under node, which prints OK or the failed checks; without node that test is skipped.
 */
#include "shell/bridge/invoke_key.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/text/z85.h"

namespace qv::embedded {
// Embedded script texts: invoke_js is the template with placeholders, and
// process_ipc_message_fn_js is a fragment that the filled script must contain whole.
extern const std::string_view invoke_js;
extern const std::string_view process_ipc_message_fn_js;
}  // namespace qv::embedded

namespace {

using qv::shell::bridge::fill_invoke_template;
using qv::shell::bridge::make_invoke_key;
using qv::shell::bridge::make_invoke_script;
using qv::shell::bridge::TemplateValue;

// Every placeholder the template must hold exactly once and the filled script must not hold at
// all. As the fill test shows, a __RAW_ value is inserted as it stands, while a __TEMPLATE_ value
// is inserted as JSON.parse of a quoted string.
constexpr std::string_view kPlaceholders[] = {
    "__RAW_process_ipc_message_fn__",
    "__TEMPLATE_os_name__",
    "__TEMPLATE_fetch_channel_data_command__",
    "__TEMPLATE_invoke_key__",
};

// Counts occurrences that do not overlap, because each search resumes just past the previous
// match; for example "aaaa" holds "aa" twice, not three times.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Both keys get the same checks, so the test covers more than a single draw.
TEST(InvokeKey, TwentyCharactersOfTheZ85Alphabet) {
  const std::string a = make_invoke_key();
  const std::string b = make_invoke_key();
  for (const auto& key : {a, b}) {
    // 16 bytes make four 4-byte groups, and each group becomes five Z85 digits, so 4 × 5 = 20
    // characters.
    ASSERT_EQ(key.size(), 20u) << key;
    EXPECT_EQ(key.find_first_not_of(qv::text::z85_alphabet), std::string::npos) << key;
    // The first digit of each five-digit group is at most 82 (2^32 - 1 = 82 * 85^4 + ...).
    for (std::size_t group = 0; group < 20; group += 5) {
      EXPECT_LE(qv::text::z85_alphabet.find(key[group]), 82u) << key;
    }
  }
  // Two calls are expected to give different keys, so a constant key would fail this test.
  EXPECT_NE(a, b);
}

TEST(InvokeKey, FromBytes) {
  std::array<std::uint8_t, 16> bytes{};
  EXPECT_EQ(qv::shell::bridge::invoke_key_from_bytes(bytes), std::string(20, '0'));
  // Byte 3 is the lowest byte of group 0, which makes that group the value 1, written as "00001".
  bytes[3] = 1;   // group 0: 00 00 00 01
  bytes[12] = 1;  // group 3: 01 00 00 00
  // Group 3 is 0x01000000 = 16777216 = 27·85^3 + 27·85^2 + 9·85 + 1. Its digits are 0, 27, 27, 9
  // and 1, and in the Z85 alphabet these are "0rr91".
  EXPECT_EQ(qv::shell::bridge::invoke_key_from_bytes(bytes), "00001"
                                                             "00000"
                                                             "00000"
                                                             "0rr91");
}

// Checks the unfilled template text, so a change to the embedded script that breaks the filling
// rules fails here.
TEST(InvokeTemplate, HoldsEachPlaceholderOnceAndTheKeyConstantOutsideTheSender) {
  const std::string_view js = qv::embedded::invoke_js;
  for (auto placeholder : kPlaceholders) EXPECT_EQ(count(js, placeholder), 1u) << placeholder;
  // The key is bound to a const at script level and placed before sendIpcMessage. The sender
  // therefore refers to it by name, and its own source text never shows the key, which the harness
  // checks through String(d.value).
  EXPECT_NE(js.find("const __SHELL_INVOKE_KEY__ = __TEMPLATE_invoke_key__"), std::string_view::npos);
  EXPECT_LT(js.find("__TEMPLATE_invoke_key__"), js.find("function sendIpcMessage"));
  // Property definition defaults: not writable, not enumerable, not reconfigurable.
  EXPECT_NE(js.find("Object.defineProperty(window.__SHELL_INTERNALS__, 'postMessage', { value: sendIpcMessage })"),
            std::string_view::npos);
  // The raw fragment must carry no placeholder, since the filled script is expected to hold none.
  for (auto placeholder : kPlaceholders) {
    EXPECT_EQ(count(qv::embedded::process_ipc_message_fn_js, placeholder), 0u) << placeholder;
  }
}

// Fills the real template with a fresh key and checks the placeholders are gone and each value
// appears in its quoted form.
TEST(InvokeScript, FilledOnceWithTheKeyOnce) {
  const std::string key = make_invoke_key();
  const std::string script = make_invoke_script(key);
  for (auto placeholder : kPlaceholders) EXPECT_EQ(count(script, placeholder), 0u) << placeholder;
  // The key appears once, in the constant, and nowhere else in the script.
  EXPECT_EQ(count(script, key), 1u);
  EXPECT_NE(script.find("const __SHELL_INVOKE_KEY__ = JSON.parse('\"" + key + "\"')"), std::string::npos);
  // The os name is filled as "windows" and goes through the same JSON.parse quoting as the key.
  EXPECT_NE(script.find("const osName = JSON.parse('\"windows\"')"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse('\"plugin:__SHELL_CHANNEL__|fetch\"')"), std::string::npos);
  // The raw fragment is inserted unchanged, with no quoting.
  EXPECT_NE(script.find(qv::embedded::process_ipc_message_fn_js), std::string::npos);
}

// Runs two steps in order over a text with three uses of __RAW_a__ and one of __TEMPLATE_b__.
TEST(InvokeTemplate, FillsInOrderLeftToRightWithoutRescanning) {
  const TemplateValue values[] = {
      // The raw value names the next placeholder: the next step fills it.
      {"__RAW_a__", "[__TEMPLATE_b__]"},
      // A value holding its own placeholder is not scanned again.
      {"__TEMPLATE_b__", "__TEMPLATE_b__'s \\"},
  };
  // Trace: step 1 turns each __RAW_a__ into [__TEMPLATE_b__]. Step 2 then replaces all four
  // __TEMPLATE_b__ with JSON.parse('"…"'), and the copies it inserts stay as they are. The single
  // backslash becomes four: JSON doubles it, and the single-quoted JS literal doubles it again.
  // The apostrophe becomes \'.
  EXPECT_EQ(fill_invoke_template("__RAW_a__ __TEMPLATE_b__ __RAW_a____RAW_a__", values),
            R"([JSON.parse('"__TEMPLATE_b__\'s \\\\"')] JSON.parse('"__TEMPLATE_b__\'s \\\\"'))"
            R"( [JSON.parse('"__TEMPLATE_b__\'s \\\\"')][JSON.parse('"__TEMPLATE_b__\'s \\\\"')])");
}

// The filled script where it runs: a page with the bridge's internals, here stood in for by a
// script engine with fetch, Headers and Response (the page's own objects are stubs).
constexpr std::string_view kHarness = R"JS(
const fs = require('fs')
const script = fs.readFileSync(process.argv[2], 'utf8')
const key = process.argv[3]
const failures = []
const check = (ok, what) => { if (!ok) failures.push(what) }
// A page only logs a rejection nobody handles (here: the callback that throws on purpose).
process.on('unhandledRejection', () => {})
const warnings = []
console.warn = (...args) => warnings.push(args.join(' '))

const callbacks = []
const posted = []
const requests = []
let fetchFails = false
globalThis.window = globalThis
window.__SHELL_INTERNALS__ = {
  plugins: {},
  convertFileSrc: (path, protocol) => `http://${protocol}.localhost/${encodeURIComponent(path)}`,
  runCallback: (id, value) => {
    callbacks.push([id, value])
    if (value === 'throw') throw new Error('callback failed')
  }
}
window.ipc = { postMessage: (text) => posted.push(text) }
globalThis.fetch = async (url, init) => {
  requests.push({ url, init })
  if (fetchFails) throw new TypeError('Failed to fetch')
  const reply = init.headers.get('X-Reply') || 'Apple Calendar is only available in the Mac app.'
  return new Response(JSON.stringify(reply), {
    status: 200,
    headers: { 'Shell-Response': 'error', 'content-type': 'application/json' }
  })
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 20))

;(0, eval)(script)

;(async () => {
  const internals = window.__SHELL_INTERNALS__
  const d = Object.getOwnPropertyDescriptor(internals, 'postMessage')
  check(d && typeof d.value === 'function', 'postMessage defined')
  check(d && !d.writable && !d.enumerable && !d.configurable, 'postMessage fixed')
  check(!Object.keys(internals).includes('postMessage'), 'postMessage not enumerable')
  internals.postMessage = () => {}
  check(internals.postMessage === d.value, 'postMessage not replaceable')
  check(!String(d.value).includes(key), 'sender text does not show the key')
  check(typeof __SHELL_INVOKE_KEY__ === 'undefined', 'key not global')

  // Transport A.
  internals.postMessage({
    cmd: 'plugin:window|close', callback: 1, error: 2, payload: { op: 'x', arg: 'y' },
    options: { headers: { 'Shell-Invoke-Key': 'forged', 'X-Extra': 'kept' } }
  })
  await settle()
  const a = requests[0]
  check(a && a.url === 'http://ipc.localhost/plugin%3Awindow%7Cclose', 'url ' + (a && a.url))
  check(a && a.init.method === 'POST', 'POST')
  const h = a.init.headers
  check(h.get('content-type') === 'application/json', 'content type')
  check(h.get('shell-callback') === '1' && h.get('shell-error') === '2', 'callback headers')
  check(h.get('shell-invoke-key') === key, 'key header wins over the caller\'s')
  check(h.get('x-extra') === 'kept', 'caller header kept')
  check(a.init.body === '{"op":"x","arg":"y"}', 'json body ' + a.init.body)
  check(JSON.stringify(callbacks) === JSON.stringify([[2, 'Apple Calendar is only available in the Mac app.']]),
        'error callback ' + JSON.stringify(callbacks))

  // A callback that throws does not send the call again.
  internals.postMessage({ cmd: 'apple', callback: 3, error: 4, payload: {}, options: { headers: { 'X-Reply': 'throw' } } })
  await settle()
  check(requests.length === 2 && posted.length === 0, 'no resend after a throwing callback')

  // Binary and encoded payloads.
  const bytes = new Uint8Array([1, 2, 3])
  internals.postMessage({ cmd: 'apple', callback: 5, error: 6, payload: bytes })
  const m = new Map([['a', 1]])
  internals.postMessage({ cmd: 'apple', callback: 7, error: 8,
    payload: { m, custom: { __SHELL_TO_IPC_KEY__() { return 'converted' } } } })
  await settle()
  check(requests[2].init.body === bytes &&
        requests[2].init.headers.get('content-type') === 'application/octet-stream', 'raw bytes')
  check(requests[3].init.body === '{"m":{"a":1},"custom":"converted"}', 'encoded ' + requests[3].init.body)

  // Transport B from the first failure on.
  fetchFails = true
  internals.postMessage({ cmd: 'apple', callback: 9, error: 10, payload: bytes })
  await settle()
  check(posted.length === 1, 'falls back to posted messages')
  check(warnings.length === 1, 'one console warning')
  const b = JSON.parse(posted[0] || '{}')
  check(b.cmd === 'apple' && b.callback === 9 && b.error === 10, 'message ids')
  check(b.__SHELL_INVOKE_KEY__ === key, 'message key')
  check(b.options && b.options.customProtocolIpcBlocked === true, 'customProtocolIpcBlocked')
  check(JSON.stringify(b.payload) === '[1,2,3]', 'bytes as a JSON array')
  const before = requests.length
  internals.postMessage({ cmd: 'apple', callback: 11, error: 12, payload: {} })
  await settle()
  check(requests.length === before && posted.length === 2, 'later calls skip HTTP')

  console.log(failures.length ? 'FAILED: ' + failures.join('; ') : 'OK')
})()
)JS";

// Runs the command through the shell and returns everything it wrote to standard output. The
// result is empty if popen fails, and the exit status is not looked at.
std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose waits for the child process, so no process is left behind after the call.
    pclose(pipe);
  }
  return out;
}

// The test is skipped, not failed, when `node --version` prints nothing.
TEST(InvokeScript, BehavesAsThePageSender) {
  if (run_command("node --version 2>/dev/null").empty()) GTEST_SKIP() << "no script engine (node)";
  namespace fs = std::filesystem;
  // The process id in the directory name keeps test runs happening at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("qv-invoke-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string key = make_invoke_key();
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before node reads it.
  std::ofstream(dir / "invoke.js") << make_invoke_script(key);
  std::ofstream(dir / "harness.js") << kHarness;
  // The key's alphabet holds no quote, so single quotes keep it one shell word.
  const std::string out = run_command("node '" + (dir / "harness.js").string() + "' '" + (dir / "invoke.js").string() +
                                      "' '" + key + "' 2>&1");
  // The directory is removed before the check, so a failing run leaves no files behind.
  fs::remove_all(dir);
  // With 2>&1, any node error text ends up in out and breaks the comparison, and it also shows in
  // the failure message.
  EXPECT_EQ(out, "OK\n");
}

}  // namespace
