# Embedded asset table: the generator, the generated tables, fuzzing and benchmarks.

add_executable(qv_asset_gen ${CMAKE_SOURCE_DIR}/tools/asset_gen/main.cpp)
target_include_directories(qv_asset_gen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(qv_asset_gen PRIVATE qv_hash PkgConfig::BROTLI)

# The first hash key the index builder tries; it keeps it unless no layout fits.
set(QV_ASSET_HASH_KEY 0xE207DE9EB6020399)
set(qv_asset_data_cpp ${CMAKE_BINARY_DIR}/generated/config/asset_data.cpp)
add_custom_command(
  OUTPUT ${qv_asset_data_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/config
  COMMAND qv_asset_gen
          --out ${qv_asset_data_cpp}
          --hash-key ${QV_ASSET_HASH_KEY}
          --constants ${CMAKE_SOURCE_DIR}/config/hosts.h
          --template /index.html=${CMAKE_SOURCE_DIR}/dist/index.html
  DEPENDS qv_asset_gen ${CMAKE_SOURCE_DIR}/config/hosts.h ${CMAKE_SOURCE_DIR}/dist/index.html
  COMMENT "Generating the embedded asset table"
  VERBATIM)

# The program's data joins the program's configuration library; the shell only
# provides the table type.
add_library(qv_assets_data STATIC ${qv_asset_data_cpp})
target_link_libraries(qv_assets_data PUBLIC qv_shell_assets)
target_link_libraries(qv_config PUBLIC qv_assets_data)

# The tests of the real table link the generated data as well (the test
# targets are made after this file is read).
cmake_language(DEFER CALL qv_assets_link_tests)
function(qv_assets_link_tests)
  foreach(t IN ITEMS assets_table_data_test)
    if(TARGET ${t})
      target_link_libraries(${t} PRIVATE qv_assets_data)
    endif()
  endforeach()
endfunction()

if(QV_FUZZ)
  qv_fuzzer(asset_protocol_fuzz qv_shell_assets qv_assets_data)
  add_test(NAME asset_protocol_fuzz_smoke COMMAND asset_protocol_fuzz -runs=20000 -max_len=1024)
  set_tests_properties(asset_protocol_fuzz_smoke PROPERTIES LABELS fuzz)
endif()

if(QV_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(assets_bench ${CMAKE_SOURCE_DIR}/bench/assets_bench.cpp)
    target_link_libraries(assets_bench PRIVATE qv_assets_data qv_shell_assets benchmark::benchmark)
  endif()
endif()
