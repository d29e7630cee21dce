# Configuration: the global script API embedded for the context's global script list, and the
# benchmark of context building and permission checks.
#
# The global script API is written as one part per namespace, joined in the order of parts.txt
# into the one script that the context carries; its unit tests run in node on that joined text.
set(qv_global_api_dir ${CMAKE_SOURCE_DIR}/shell/scripts/global_api)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv_global_api_dir}/parts.txt)
file(STRINGS ${qv_global_api_dir}/parts.txt qv_global_api_parts REGEX "^[^#]")
list(TRANSFORM qv_global_api_parts PREPEND ${qv_global_api_dir}/)
set(qv_global_api_js ${CMAKE_BINARY_DIR}/generated/global_api.js)
add_custom_command(
  OUTPUT ${qv_global_api_js}
  COMMAND ${CMAKE_COMMAND} "-DPARTS=${qv_global_api_parts}" -DOUT=${qv_global_api_js}
          -P ${CMAKE_SOURCE_DIR}/cmake/join_files.cmake
  DEPENDS ${qv_global_api_parts} ${CMAKE_SOURCE_DIR}/cmake/join_files.cmake
  COMMENT "Joining the global script API"
  VERBATIM)
qv_embed(qv_config global_api_js ${qv_global_api_js})
find_program(QV_NODE node)
if(QV_NODE)
  add_test(NAME global_api_js COMMAND ${QV_NODE} --test ${CMAKE_SOURCE_DIR}/tests/global_api/)
  set_tests_properties(global_api_js PROPERTIES LABELS unit ENVIRONMENT QV_GLOBAL_API_JS=${qv_global_api_js})
endif()

if(QV_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(config_bench ${CMAKE_SOURCE_DIR}/bench/config_bench.cpp)
  target_link_libraries(config_bench PRIVATE qv_config benchmark::benchmark)
endif()
