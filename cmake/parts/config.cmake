# Configuration: the global script API embedded for the context's global script list, and the
# benchmark of context building and permission checks.
qv_embed(qv_config global_api_js ${CMAKE_SOURCE_DIR}/shell/scripts/global_api.js)

if(QV_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(config_bench ${CMAKE_SOURCE_DIR}/bench/config_bench.cpp)
  target_link_libraries(config_bench PRIVATE qv_config benchmark::benchmark)
endif()
