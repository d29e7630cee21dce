// The engine's start against stand-in engine executables (small shell scripts): the version it
// says over its pipe decides whether it serves, and an executable that never answers is asked
// for its version the old way.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/webview/engine.h"

namespace qv::webview {
namespace {

namespace fs = std::filesystem;

// An engine that answers every command on its pipe with an empty result, and Browser.getVersion
// with `product`; it ends when its pipe closes. Asked for --version, it prints `printed`.
std::string speaking_engine(std::string_view product, std::string_view printed) {
  return R"py(#!/usr/bin/env python3
import json, os, sys
if '--version' in sys.argv:
    print(')py" +
         std::string(printed) + R"py(')
    sys.exit(0)
data = b''
while True:
    chunk = os.read(3, 65536)
    if not chunk:
        sys.exit(0)
    data += chunk
    while b'\0' in data:
        text, data = data.split(b'\0', 1)
        command = json.loads(text)
        result = {'product': ')py" +
         std::string(product) + R"py('} if command['method'] == 'Browser.getVersion' else {}
        answer = {'id': command['id'], 'result': result}
        if 'sessionId' in command:
            answer['sessionId'] = command['sessionId']
        os.write(4, json.dumps(answer).encode() + b'\0')
        if command['method'] == 'Browser.close':
            sys.exit(0)
)py";
}

class StartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qv-start-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    ::unsetenv("WEBVIEW_BROWSER_EXECUTABLE");
    fs::remove_all(dir);
  }

  std::expected<std::unique_ptr<Engine>, EngineError> start_with(const std::string& script) {
    const fs::path exe = dir / "engine";
    std::ofstream(exe) << script;
    fs::permissions(exe, fs::perms::owner_all);
    ::setenv("WEBVIEW_BROWSER_EXECUTABLE", exe.c_str(), 1);
    EnvironmentOptions options;
    options.target_compatible_browser_version = "145.0.3800.47";
    options.user_data_folder = dir / "profile";
    return Engine::start(options);
  }

  fs::path dir;
};

TEST_F(StartFixture, TheVersionTheEngineSaysDecidesWhetherItServes) {
  struct Case {
    std::string product;
    bool serves;
  };
  for (const Case& c : {Case{"Chrome/145.0.3800.47", true}, Case{"HeadlessChrome/156.0.8078.129", true},
                        Case{"Chrome/144.9.9999.99", false}}) {
    // What --version would print says the opposite: only the pipe's answer counts.
    auto started = start_with(speaking_engine(c.product, c.serves ? "Chromium 1.0.0.0" : "Chromium 999.0.0.0"));
    if (c.serves) {
      EXPECT_TRUE(started.has_value()) << c.product << ": " << started.error().message;
    } else {
      ASSERT_FALSE(started.has_value()) << c.product;
      EXPECT_EQ(started.error().kind, EngineError::Kind::runtime_missing) << c.product;
    }
  }
}

TEST_F(StartFixture, AnEngineThatEndsUnansweredIsAskedForItsVersion) {
  struct Case {
    std::string printed;
    EngineError::Kind kind;
  };
  for (const Case& c : {Case{"Chromium 100.0.0.1 built for a test", EngineError::Kind::runtime_missing},
                        Case{"", EngineError::Kind::runtime_missing},
                        Case{"Chromium 150.0.0.1 built for a test", EngineError::Kind::launch_failed}}) {
    auto started = start_with("#!/bin/sh\necho '" + c.printed + "'\n");
    ASSERT_FALSE(started.has_value()) << c.printed;
    EXPECT_EQ(started.error().kind, c.kind) << c.printed << ": " << started.error().message;
  }
}

// An engine that answers the first commands and then stops reading its command pipe, so the
// program's next write finds no reader: the start must fail with the engine's end reported, not
// kill the program with a broken pipe.
TEST_F(StartFixture, AnEngineThatClosesItsCommandPipeIsReportedNotFatal) {
  auto started = start_with(R"py(#!/usr/bin/env python3
import json, os, time
time.sleep(0.3)
commands = [json.loads(t) for t in os.read(3, 65536).split(b'\0') if t]
os.close(3)
for command in commands:
    result = {'product': 'Chrome/150.0.0.1'} if command['method'] == 'Browser.getVersion' else {}
    answer = {'id': command['id'], 'result': result}
    if 'sessionId' in command:
        answer['sessionId'] = command['sessionId']
    os.write(4, json.dumps(answer).encode() + b'\0')
# The app window appears: the program starts setting it up, writing to a pipe nobody reads.
page = {'sessionId': 'S1', 'waitingForDebugger': False,
        'targetInfo': {'targetId': 'T1', 'type': 'page', 'url': 'about:blank', 'title': '', 'attached': True}}
os.write(4, json.dumps({'method': 'Target.attachedToTarget', 'params': page}).encode() + b'\0')
time.sleep(2)
)py");
  ASSERT_TRUE(started.has_value()) << started.error().message;
  auto page = (*started)->open_page({});
  ASSERT_FALSE(page.has_value());
}

}  // namespace
}  // namespace qv::webview
