# URL library extras: the WPT conformance runner, the parse fuzzer and the parse benchmark.

add_executable(url_conformance
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/main.cpp
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/url_cases.cpp
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/case_log.cpp
  ${CMAKE_SOURCE_DIR}/platform/url/conformance/urlpattern_cases.cpp)
target_link_libraries(url_conformance PRIVATE qv_url nlohmann_json::nlohmann_json)
add_test(NAME url_conformance
  COMMAND url_conformance ${CMAKE_SOURCE_DIR}/tests/data/wpt
          --skips ${CMAKE_SOURCE_DIR}/platform/url/conformance/skips.txt)
set_tests_properties(url_conformance PROPERTIES LABELS conformance)

if(QV_FUZZ)
  qv_fuzzer(url_parse_fuzz qv_url)
endif()

if(QV_BENCH)
  find_package(benchmark REQUIRED)
  find_package(CURL REQUIRED)
  add_executable(url_bench ${CMAKE_SOURCE_DIR}/bench/url_bench.cpp)
  target_link_libraries(url_bench PRIVATE qv_url benchmark::benchmark CURL::libcurl nlohmann_json::nlohmann_json)
  target_compile_definitions(url_bench PRIVATE
    QV_WPT_URLTESTDATA="${CMAKE_SOURCE_DIR}/tests/data/wpt/urltestdata.json")
endif()
