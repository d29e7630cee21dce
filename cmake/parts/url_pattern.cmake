# URL Pattern extras: the construction and matching fuzzers and the matching benchmark.
# (The conformance runner belongs to url.cmake; its urlpatterntestdata hook lives beside it.)

if(QV_FUZZ)
  foreach(fuzzer url_pattern_construct_fuzz url_pattern_match_fuzz)
    add_executable(${fuzzer} ${CMAKE_SOURCE_DIR}/fuzz/${fuzzer}.cpp)
    target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${fuzzer} PRIVATE qv_url)
  endforeach()
endif()

if(QV_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(url_pattern_bench ${CMAKE_SOURCE_DIR}/bench/url_pattern_bench.cpp)
  target_link_libraries(url_pattern_bench PRIVATE qv_url benchmark::benchmark)
endif()
