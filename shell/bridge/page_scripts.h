// The scripts that every document of a web view runs before its own, in the order the page
// relies on: marker, invoke script, metadata, the bridge bundle, the command sets' scripts, the
// global script API.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell::bridge {

struct PageScriptInputs {
  std::string_view invoke_script;  // the run's invoke script, placeholders filled
  std::string_view window_label;   // the label of the web view's window
  std::string_view webview_label;  // the web view's own label
  bool freeze_prototype = false;   // the configuration's freeze-prototype switch
  bool https_scheme = false;       // the window's secure local scheme setting: local hosts over https
  // The scripts of the registered command sets, in registration order (sets without a script are
  // left out); each is wrapped in its own function.
  std::span<const std::string> set_scripts;
  // The context's global script list, added unchanged and unwrapped.
  std::span<const std::string_view> global_scripts;
};

// The document-creation scripts in the order the web view adds them. The engine layer adds its
// own `window.ipc` script before these.
std::vector<std::string> document_scripts(const PageScriptInputs& inputs);

// The pieces, for the web view set-up and for tests.
std::string marker_script();
std::string metadata_script(std::string_view window_label, std::string_view webview_label);
// One function that runs at once: the freeze part (empty when the switch is off), the pattern,
// IPC, core and event-listener scripts.
std::string bundle_script(bool freeze_prototype, bool https_scheme);
// "(function () { " + script + " })();"
std::string wrap_set_script(std::string_view script);

}  // namespace qv::shell::bridge
