# Start-up spine: the invoke script's template and its argument encoder, embedded in the bridge.
qv_embed(qv_shell_bridge invoke_js ${CMAKE_SOURCE_DIR}/shell/scripts/invoke.js)
qv_embed(qv_shell_bridge process_ipc_message_fn_js ${CMAKE_SOURCE_DIR}/shell/scripts/process_ipc_message_fn.js)
