# The bridge transport's page side travels inside the executable, the same text
# for every window shell.
vanto_embed(vanto_core bridge_transport_js ${CMAKE_CURRENT_LIST_DIR}/bridge_transport.js)
