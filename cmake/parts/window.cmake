# The main window: the drag-region page script (the window set's script), the page test that runs
# it in headless Chromium, and the window end-to-end cases.
qv_embed(qv_shell_commands drag_region_js ${CMAKE_SOURCE_DIR}/shell/scripts/drag_region.js)

add_executable(dump_drag_region ${CMAKE_SOURCE_DIR}/tests/window_drag/dump_drag_region.cpp)
target_link_libraries(dump_drag_region PRIVATE qv_shell_commands)

if(QV_BROWSER_TESTS)
  add_test(NAME window_drag_region
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/window_drag/run_drag_region.py
                   $<TARGET_FILE:dump_drag_region> ${QV_CHROMIUM})
  set_tests_properties(window_drag_region PROPERTIES LABELS page TIMEOUT 120)
  add_test(NAME e2e_window
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/window_e2e.py
                   --program $<TARGET_FILE:quillvane>)
  set_tests_properties(e2e_window PROPERTIES LABELS e2e TIMEOUT 300)
endif()
