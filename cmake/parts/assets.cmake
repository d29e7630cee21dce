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
  # Built from the sources themselves, fully instrumented, so that the target
  # needs nothing beyond the asset code, its text and hash helpers and Brotli.
  add_executable(asset_protocol_fuzz
    ${CMAKE_SOURCE_DIR}/fuzz/asset_protocol_fuzz.cpp
    ${qv_asset_data_cpp}
    ${CMAKE_SOURCE_DIR}/shell/assets/asset_table.cpp
    ${CMAKE_SOURCE_DIR}/shell/assets/asset_protocol.cpp
    ${CMAKE_SOURCE_DIR}/platform/text/percent.cpp
    ${CMAKE_SOURCE_DIR}/platform/text/utf8.cpp
    ${CMAKE_SOURCE_DIR}/platform/text/sniff.cpp
    ${CMAKE_SOURCE_DIR}/platform/hash/siphash.cpp
    ${CMAKE_SOURCE_DIR}/platform/hash/perfect_hash.cpp)
  target_include_directories(asset_protocol_fuzz PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(asset_protocol_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(asset_protocol_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(asset_protocol_fuzz PRIVATE PkgConfig::BROTLI)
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
