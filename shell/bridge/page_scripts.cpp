/*
 * Builds the scripts a document runs before its own from embedded script texts and the caller's
 * inputs. The metadata script gets both labels written in as JSON strings, the bundle joins the
 * freeze, pattern, IPC, core and event-listener scripts inside one function that runs at once, and
 * each command set's script gets its own wrapping function. document_scripts puts them in one
 * fixed order: marker, invoke script, metadata, bundle, set scripts, then the global scripts
 * copied unwrapped.
 */
#include "shell/bridge/page_scripts.h"

#include <algorithm>

#include "platform/text/json_literal.h"
#include "shell/bridge/invoke_key.h"

namespace qv::embedded {
extern const std::string_view marker_js;
extern const std::string_view metadata_js;
extern const std::string_view pattern_js;
extern const std::string_view ipc_js;
extern const std::string_view bridge_core_js;
extern const std::string_view event_listener_js;
}  // namespace qv::embedded

namespace qv::shell::bridge {

std::string marker_script() { return std::string(embedded::marker_js); }

std::string metadata_script(std::string_view window_label, std::string_view webview_label) {
  // One scan fills both labels, so a label that holds the other placeholder's name is written as
  // it stands instead of being filled again (which would splice text into the script).
  constexpr std::string_view kWindow = "__RAW_window_label__";
  constexpr std::string_view kWebview = "__RAW_webview_label__";
  const std::string window_json = text::json_string(window_label);
  const std::string webview_json = text::json_string(webview_label);
  const std::string_view source = embedded::metadata_js;
  std::string script;
  script.reserve(source.size() + window_json.size() + webview_json.size());
  std::size_t from = 0;
  // Each round takes whichever placeholder comes first from `from`, so filled-in text is never
  // searched again; std::min works because npos is the largest value, so a missing placeholder
  // never wins, and the loop ends only when both are missing. With labels "main" and "w1", the
  // text `x=__RAW_window_label__;` becomes `x="main";`.
  for (;;) {
    const std::size_t window_at = source.find(kWindow, from);
    const std::size_t at = std::min(window_at, source.find(kWebview, from));
    if (at == std::string_view::npos) break;
    const bool window = at == window_at;
    script.append(source.substr(from, at - from));
    script.append(window ? window_json : webview_json);
    // Resuming past the placeholder just replaced, not past its JSON value, keeps the scan on the
    // embedded source only.
    from = at + (window ? kWindow : kWebview).size();
  }
  script.append(source.substr(from));
  return script;
}

std::string bundle_script(bool freeze_prototype, bool https_scheme) {
  const TemplateValue core_values[] = {
      {"__TEMPLATE_os_name__", kOsName},
      {"__TEMPLATE_protocol_scheme__", https_scheme ? "https" : "http"},
  };
  const std::string core = fill_invoke_template(embedded::bridge_core_js, core_values);
  // When the switch is off the part is empty, and the loop below still gives it a line of its own.
  const std::string_view freeze = freeze_prototype ? "Object.freeze(Object.prototype)" : "";

  std::string bundle;
  // The 64 covers the wrapper's 20 characters and the five newlines.
  bundle.reserve(64 + freeze.size() + embedded::pattern_js.size() + embedded::ipc_js.size() + core.size() +
                 embedded::event_listener_js.size());
  bundle += "(function () {\n";
  // Each part on its own lines; every part after the first starts with ";(" so no part can run on
  // into the next.
  for (std::string_view part :
       {freeze, embedded::pattern_js, embedded::ipc_js, std::string_view(core), embedded::event_listener_js}) {
    bundle += part;
    bundle += '\n';
  }
  bundle += "})();";
  return bundle;
}

std::string wrap_set_script(std::string_view script) {
  std::string wrapped;
  // The 24 covers the 21 characters of the wrapper.
  wrapped.reserve(script.size() + 24);
  wrapped += "(function () { ";
  wrapped += script;
  wrapped += " })();";
  return wrapped;
}

std::vector<std::string> document_scripts(const PageScriptInputs& inputs) {
  std::vector<std::string> scripts;
  // The 4 counts the marker, invoke, metadata and bundle scripts.
  scripts.reserve(4 + inputs.set_scripts.size() + inputs.global_scripts.size());
  scripts.push_back(marker_script());
  scripts.emplace_back(inputs.invoke_script);
  scripts.push_back(metadata_script(inputs.window_label, inputs.webview_label));
  scripts.push_back(bundle_script(inputs.freeze_prototype, inputs.https_scheme));
  for (const std::string& script : inputs.set_scripts) scripts.push_back(wrap_set_script(script));
  for (std::string_view script : inputs.global_scripts) scripts.emplace_back(script);
  return scripts;
}

}  // namespace qv::shell::bridge
