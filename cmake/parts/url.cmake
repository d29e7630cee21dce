# URL library extras: the WPT conformance runner, the parse fuzzer and the parse benchmark.

add_executable(url_conformance
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/main.cpp
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/url_cases.cpp
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/case_log.cpp
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/urlpattern_cases.cpp)
target_link_libraries(url_conformance PRIVATE qv_url nlohmann_json::nlohmann_json)
add_test(NAME url_conformance
  COMMAND url_conformance ${CMAKE_SOURCE_DIR}/../shared/testdata/wpt
          --skips ${CMAKE_SOURCE_DIR}/platform/url/conformance/skips.txt)
set_tests_properties(url_conformance PROPERTIES LABELS conformance)

if(QV_FUZZ)
  # Coverage for the fuzzer, and ASan/UBSan so that a memory fault is a finding too.
  set(qv_url_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  if(QV_SANITIZE)
    set(qv_url_fuzz_flags -fsanitize=fuzzer-no-link)
  endif()
  target_compile_options(qv_url PRIVATE ${qv_url_fuzz_flags})
  # libstdc++ 12 offers std::expected only when __cpp_concepts >= 202002, which clang reports
  # from version 19 on; clang 16 and later compile the header correctly once told so (clang 14
  # cannot: configure with clang++-16). Public, so that every fuzzer using url.h builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    target_compile_options(qv_url PUBLIC -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
  endif()
  add_executable(url_parse_fuzz ${CMAKE_SOURCE_DIR}/fuzz/url_parse_fuzz.cpp)
  target_compile_options(url_parse_fuzz PRIVATE ${qv_url_fuzz_flags})
  target_link_options(url_parse_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(url_parse_fuzz PRIVATE qv_url)
endif()

if(QV_BENCH)
  find_package(benchmark REQUIRED)
  find_package(CURL REQUIRED)
  add_executable(url_bench ${CMAKE_SOURCE_DIR}/bench/url_bench.cpp)
  target_link_libraries(url_bench PRIVATE qv_url benchmark::benchmark CURL::libcurl nlohmann_json::nlohmann_json)
  target_compile_definitions(url_bench PRIVATE
    QV_WPT_URLTESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata/wpt/urltestdata.json")
endif()
