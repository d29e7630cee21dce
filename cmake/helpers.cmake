# Target helpers used by every module folder's CMakeLists.txt. A module's build file names its
# library's sources and dependencies, then its tests, fuzzers and benchmarks by name; the
# sources of those live in the project's tests/, fuzz/ and bench/ folders under the same name.

# Every DEPS list names namespaced targets only: the project's own by their alias (qv::url for
# qv_url), packages by their imported names (PNG::PNG). CMake takes a name with "::" for a target
# and stops at configure time when there is none, where a bare mistyped name would only reach the
# linker as a flag.
function(qv_check_deps owner)
  foreach(dep IN LISTS ARGN)
    if(NOT dep MATCHES "::")
      message(FATAL_ERROR "${owner}: '${dep}' is not a namespaced target (qv::... or a package's)")
    endif()
  endforeach()
endfunction()

# qv_cc_library(NAME <target> [SRCS <file>...] [DEPS <target>...]): a static library of the
# current folder's sources, or a header-only one without SRCS, also known as qv::<name without
# "qv_">. Every module includes from the project root ("platform/url/url.h") and from the
# generated files; DEPS are public, since a module's headers use its dependencies'.
function(qv_cc_library)
  cmake_parse_arguments(L "" "NAME" "SRCS;DEPS" ${ARGN})
  qv_check_deps(${L_NAME} ${L_DEPS})
  if(L_SRCS)
    add_library(${L_NAME} STATIC ${L_SRCS})
    set(scope PUBLIC)
  else()
    add_library(${L_NAME} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${L_NAME} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${L_NAME} ${scope} ${L_DEPS})
  string(REGEX REPLACE "^qv_" "" alias ${L_NAME})
  add_library(qv::${alias} ALIAS ${L_NAME})
endfunction()

# qv_cc_test(NAME <test> DEPS <target>...): the unit test tests/<test>.cpp, its own executable
# (one module's test cannot stop another's), each case a CTest test labelled "unit".
function(qv_cc_test)
  cmake_parse_arguments(T "" "NAME" "DEPS" ${ARGN})
  qv_check_deps(${T_NAME} ${T_DEPS})
  add_executable(${T_NAME} ${PROJECT_SOURCE_DIR}/tests/${T_NAME}.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# qv_cc_fuzzer(NAME <fuzzer> DEPS <target>...): the libFuzzer target fuzz/<fuzzer>.cpp, built
# when QV_FUZZ is on.
function(qv_cc_fuzzer)
  cmake_parse_arguments(F "" "NAME" "DEPS" ${ARGN})
  qv_check_deps(${F_NAME} ${F_DEPS})
  if(NOT QV_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${PROJECT_SOURCE_DIR}/fuzz/${F_NAME}.cpp)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_DEPS})
endfunction()

# qv_cc_benchmark(NAME <benchmark> DEPS <target>... [DEFINES <name>=<value>...] [NEEDS_DISPLAY]):
# the Google Benchmark program bench/<benchmark>.cpp, built when QV_BENCH is on. It is also a CTest
# test labelled "bench" that runs every benchmark once, as briefly as the library allows, so that a
# benchmark that hangs, crashes or reports an error fails the build; no figure is judged. The
# minimum time is a plain number of seconds, the form Debian 12's Google Benchmark (1.7) takes
# and later versions still accept. NEEDS_DISPLAY runs it on a virtual X display of its own.
function(qv_cc_benchmark)
  cmake_parse_arguments(B "NEEDS_DISPLAY" "NAME" "DEPS;DEFINES" ${ARGN})
  qv_check_deps(${B_NAME} ${B_DEPS})
  if(NOT QV_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${PROJECT_SOURCE_DIR}/bench/${B_NAME}.cpp)
  target_link_libraries(${B_NAME} PRIVATE ${B_DEPS} benchmark::benchmark)
  target_compile_definitions(${B_NAME} PRIVATE ${B_DEFINES})
  set(command ${B_NAME} --benchmark_min_time=0.000001)
  if(B_NEEDS_DISPLAY)
    set(command ${PROJECT_SOURCE_DIR}/cmake/on_virtual_display.sh $<TARGET_FILE:${B_NAME}> --benchmark_min_time=0.000001)
  endif()
  add_test(NAME ${B_NAME} COMMAND ${command})
  set_tests_properties(${B_NAME} PROPERTIES LABELS bench TIMEOUT 60 SKIP_RETURN_CODE 77
                                            FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endfunction()
