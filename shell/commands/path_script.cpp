/*
 * Fills the embedded path script's two placeholders with "/" and ":" through fill_invoke_template
 * and returns the finished script.
 */
#include "shell/commands/path_script.h"

#include "shell/bridge/invoke_key.h"

namespace qv::embedded {
extern const std::string_view path_set_js;
}  // namespace qv::embedded

namespace qv::shell::commands {

std::string path_set_script() {
  const bridge::TemplateValue values[] = {
      {"__TEMPLATE_sep__", "/"},
      {"__TEMPLATE_delimiter__", ":"},
  };
  return bridge::fill_invoke_template(embedded::path_set_js, values);
}

}  // namespace qv::shell::commands
