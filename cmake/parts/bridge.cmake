# Command bridge, event loop and async runtime: benchmark and fuzz targets.

if(QV_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/bench/bridge_bench.cpp)
    add_executable(bridge_bench ${CMAKE_SOURCE_DIR}/bench/bridge_bench.cpp)
    target_link_libraries(bridge_bench PRIVATE qv_lib benchmark::benchmark)
  endif()
endif()

if(QV_FUZZ)
  qv_fuzzer(bridge_ipc_request_fuzz qv_shell_bridge)
  qv_fuzzer(bridge_posted_message_fuzz qv_shell_bridge)
endif()
