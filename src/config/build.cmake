# The fallback page travels Brotli-compressed inside the executable, so the
# shell serves it without a file on disk and without a compressor at run time.
find_program(VANTO_BROTLI_TOOL brotli REQUIRED)
set(vanto_fallback_page ${PROJECT_SOURCE_DIR}/fallback/index.html)
set(vanto_fallback_br ${CMAKE_CURRENT_BINARY_DIR}/fallback_index.html.br)
add_custom_command(OUTPUT ${vanto_fallback_br}
  COMMAND ${VANTO_BROTLI_TOOL} --quality=11 --force --no-copy-stat --output=${vanto_fallback_br} ${vanto_fallback_page}
  DEPENDS ${vanto_fallback_page}
  COMMENT "Compressing the fallback page")
vanto_embed(vanto_core fallback_index_html_br ${vanto_fallback_br})

# The version text is the project's own; the settings record parses it at start-up.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/app_settings.cpp
  PROPERTIES COMPILE_DEFINITIONS "VANTO_VERSION=\"${PROJECT_VERSION}\"")
