# The page bridge script travels inside the executable, so no page ever loads
# a script from disk that could be swapped or be missing.
vanto_embed(vanto_core page_bridge_js ${CMAKE_CURRENT_LIST_DIR}/page_bridge.js)
vanto_embed(vanto_core frame_dialogs_js ${CMAKE_CURRENT_LIST_DIR}/frame_dialogs.js)
