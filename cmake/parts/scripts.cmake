# Page-side scripts of the bridge and of the standard command sets, embedded where they are used.
# (The invoke script's template and its argument encoder are embedded by spine.cmake.)
set(qv_scripts ${CMAKE_SOURCE_DIR}/shell/scripts)
qv_embed(qv_shell_bridge marker_js ${qv_scripts}/marker.js)
qv_embed(qv_shell_bridge metadata_js ${qv_scripts}/metadata.js)
qv_embed(qv_shell_bridge pattern_js ${qv_scripts}/pattern.js)
qv_embed(qv_shell_bridge ipc_js ${qv_scripts}/ipc.js)
qv_embed(qv_shell_bridge core_js ${qv_scripts}/core.js)
qv_embed(qv_shell_bridge event_listener_js ${qv_scripts}/event_listener.js)
qv_embed(qv_shell_commands path_set_js ${qv_scripts}/path.js)
qv_embed(qv_shell_commands event_set_js ${qv_scripts}/event.js)

# Page-level tests of the scripts in headless Chromium: a dump of the scripts, a stand-in for the
# shell's side and fixture pages that report what they see.
add_executable(dump_page_scripts ${CMAKE_SOURCE_DIR}/tests/page_scripts/dump_page_scripts.cpp)
target_link_libraries(dump_page_scripts PRIVATE qv_shell_commands qv_shell_bridge qv_config)
if(QV_BROWSER_TESTS)
  add_test(NAME page_scripts
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/page_scripts/run_page_scripts.py
                   $<TARGET_FILE:dump_page_scripts> ${QV_CHROMIUM})
  set_tests_properties(page_scripts PROPERTIES LABELS page TIMEOUT 180)
endif()
