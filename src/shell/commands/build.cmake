# The bridge's page-side library travels inside the executable, the same text
# for every window shell.
vanto_embed(vanto_core shell_bridge_page_js ${CMAKE_CURRENT_LIST_DIR}/bridge_page.js)
