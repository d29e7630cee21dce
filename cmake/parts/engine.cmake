# The web engine layer's extras: the bare-engine baseline used by the end-to-end benchmarks, and
# the end-to-end suite, which drives the real program in headless Chromium.
add_executable(webview_bare bench/webview_bare.cpp)
target_link_libraries(webview_bare PRIVATE qv_webview)

if(QV_BROWSER_TESTS)
  add_test(NAME e2e
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py
                   --program $<TARGET_FILE:quillvane>)
  set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
