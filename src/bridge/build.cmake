# The desktop API script travels inside the executable, so no page ever loads
# a script from disk that could be swapped or be missing.
vanto_embed(vanto_core desktop_api_js ${CMAKE_CURRENT_LIST_DIR}/desktop_api.js)
vanto_embed(vanto_core frame_dialogs_js ${CMAKE_CURRENT_LIST_DIR}/frame_dialogs.js)
