# Command bridge, event loop and async runtime: benchmark and fuzz targets.

if(QV_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/bench/bridge_bench.cpp)
    add_executable(bridge_bench ${CMAKE_SOURCE_DIR}/bench/bridge_bench.cpp)
    target_link_libraries(bridge_bench PRIVATE qv_lib benchmark::benchmark)
  endif()
endif()

if(QV_FUZZ)
  # Coverage and ASan/UBSan for the code under test, not only for the fuzz entry points.
  target_compile_options(qv_shell_bridge PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_compile_options(qv_text PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  foreach(target bridge_ipc_request_fuzz bridge_posted_message_fuzz)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/fuzz/${target}.cpp)
      continue()
    endif()
    add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE qv_shell_bridge)
  endforeach()
endif()
