# URL Pattern extras: the construction and matching fuzzers and the matching benchmark.
# (The conformance runner belongs to url.cmake; its urlpatterntestdata hook lives beside it.)

if(QV_FUZZ)
  qv_fuzzer(url_pattern_construct_fuzz qv_url)
  qv_fuzzer(url_pattern_match_fuzz qv_url)
endif()

if(QV_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(url_pattern_bench ${CMAKE_SOURCE_DIR}/bench/url_pattern_bench.cpp)
  target_link_libraries(url_pattern_bench PRIVATE qv_url benchmark::benchmark)
endif()
