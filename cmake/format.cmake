# Runs CLANG_FORMAT over the C++ files git tracks: MODE "format" rewrites them in place,
# "format-check" changes nothing and fails when a file differs from its formatted self.
find_package(Git REQUIRED)
execute_process(COMMAND ${GIT_EXECUTABLE} ls-files -- "*.cpp" "*.h"
                OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" files "${files}")
if(MODE STREQUAL "format")
  set(args -i)
else()
  set(args --dry-run --Werror)
endif()
execute_process(COMMAND ${CLANG_FORMAT} --style=file ${args} ${files} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format: the files named above are not formatted (the format target formats them)")
endif()
