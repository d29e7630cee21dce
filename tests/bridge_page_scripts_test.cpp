/*
 * Checks the scripts the bridge puts into each document. document_scripts returns them in a fixed
 * order: the marker, the invoke script, the metadata and the bundle, then each set script wrapped
 * in its own function, then the global scripts unchanged. metadata_script writes both labels as
 * JSON strings and fills its two placeholders so that neither label's text is taken for the other
 * placeholder. bundle_script joins its parts in one function, and its freeze line and protocol
 * scheme follow its two switches.
 */
#include "shell/bridge/page_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::shell::bridge {
namespace {

TEST(PageScripts, OrderAndWrapping) {
  // Each set script ends in a newline, and the wrapping keeps that newline before the closing
  // brace, as scripts[4] shows.
  const std::vector<std::string> sets = {"PATH();\n", "EVENT();\n", "DRAG();\n"};
  const std::string_view globals[] = {"GLOBAL_API();"};
  PageScriptInputs inputs{.invoke_script = "INVOKE();",
                          .window_label = "main",
                          .webview_label = "main",
                          .set_scripts = sets,
                          .global_scripts = globals};
  const auto scripts = document_scripts(inputs);

  // Four fixed scripts, three wrapped sets and one global: 4 + 3 + 1 = 8.
  ASSERT_EQ(scripts.size(), 8u);
  EXPECT_EQ(scripts[0], marker_script());
  EXPECT_EQ(scripts[1], "INVOKE();");
  EXPECT_EQ(scripts[2], metadata_script("main", "main"));
  EXPECT_EQ(scripts[3], bundle_script(false, false));
  EXPECT_EQ(scripts[4], "(function () { PATH();\n })();");
  EXPECT_EQ(scripts[5], "(function () { EVENT();\n })();");
  EXPECT_EQ(scripts[6], "(function () { DRAG();\n })();");
  EXPECT_EQ(scripts[7], "GLOBAL_API();");  // unchanged, unwrapped
}

TEST(PageScripts, NothingOptionalMeansFourScripts) {
  // With no set or global scripts, only the four fixed scripts remain: marker, invoke, metadata
  // and bundle.
  const auto scripts = document_scripts({.invoke_script = "I", .window_label = "w", .webview_label = "v"});
  EXPECT_EQ(scripts.size(), 4u);
}

TEST(PageScripts, MetadataWritesLabelsAsJsonStrings) {
  // The quote and the backslash in the labels must come out escaped as JSON string text, and no
  // placeholder text may be left in the result.
  const std::string script = metadata_script("win \"1\"", "view\\2");
  EXPECT_NE(script.find(R"(currentWindow: { label: "win \"1\"" })"), std::string::npos) << script;
  EXPECT_NE(script.find(R"(currentWebview: { label: "view\\2" })"), std::string::npos) << script;
  EXPECT_EQ(script.find("__RAW_"), std::string::npos);
}

TEST(PageScripts, MetadataLabelsHoldingAPlaceholderNameAreNotFilledAgain) {
  // Filled one after the other, the window label would take in the web view's JSON and leave the
  // string: { label: "",injected:1,x:"" }.
  const std::string script = metadata_script("__RAW_webview_label__", ",injected:1,x:");
  EXPECT_NE(script.find(R"(currentWindow: { label: "__RAW_webview_label__" })"), std::string::npos) << script;
  EXPECT_NE(script.find(R"(currentWebview: { label: ",injected:1,x:" })"), std::string::npos) << script;
  // The same holds the other way round: a web view label that names the window placeholder must
  // also stay exactly as written.
  const std::string reversed = metadata_script("w", "__RAW_window_label__");
  EXPECT_NE(reversed.find(R"(currentWebview: { label: "__RAW_window_label__" })"), std::string::npos) << reversed;
}

TEST(PageScripts, BundleIsOneFunctionWithItsPartsInOrder) {
  const std::string off = bundle_script(false, false);
  EXPECT_TRUE(off.starts_with("(function () {\n\n")) << "the freeze part is empty when the switch is off";
  EXPECT_TRUE(off.ends_with("})();"));
  EXPECT_EQ(off.find("Object.freeze(Object.prototype)"), std::string::npos);

  // Each of the four parts is found by a piece of its text, and the parts must appear in this
  // order: pattern, ipc, core, listeners.
  const std::size_t pattern = off.find("'__SHELL_PATTERN__'");
  const std::size_t ipc = off.find("'ipc', { value: Object.freeze(ipc) }");
  const std::size_t core = off.find("define('invoke', invoke)");
  const std::size_t listeners = off.find("'__internal_unstable_listeners_function_id__'");
  ASSERT_NE(pattern, std::string::npos);
  ASSERT_NE(ipc, std::string::npos);
  ASSERT_NE(core, std::string::npos);
  ASSERT_NE(listeners, std::string::npos);
  EXPECT_LT(pattern, ipc);
  EXPECT_LT(ipc, core);
  EXPECT_LT(core, listeners);

  // The core script's two values, as JSON.parse expressions.
  EXPECT_NE(off.find(R"(const osName = JSON.parse('"windows"'))"), std::string::npos);
  EXPECT_NE(off.find(R"(const protocolScheme = JSON.parse('"http"'))"), std::string::npos);
  EXPECT_EQ(off.find("__TEMPLATE_"), std::string::npos);

  // With both switches on, the freeze line opens the function and the scheme becomes https.
  const std::string on = bundle_script(true, true);
  EXPECT_TRUE(on.starts_with("(function () {\nObject.freeze(Object.prototype)\n"));
  EXPECT_NE(on.find(R"(const protocolScheme = JSON.parse('"https"'))"), std::string::npos);
}

TEST(PageScripts, MarkerDefinesTheFlagAndTheInternals) {
  // The marker sets window.isShell through defineProperty and gives the internals object an empty
  // plugins map.
  const std::string marker = marker_script();
  EXPECT_NE(marker.find("Object.defineProperty(window, 'isShell', { value: true })"), std::string::npos);
  EXPECT_NE(marker.find("{ value: { plugins: {} } }"), std::string::npos);
}

}  // namespace
}  // namespace qv::shell::bridge
