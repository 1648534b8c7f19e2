# Libraries behind the web-standards seams.
if(WIN32)
  # The Windows build brings its own domain-to-ASCII and Brotli decoder (see the
  # Windows shell's build.cmake).
  list(FILTER sources EXCLUDE REGEX "_icu\\.cpp$")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VANTO_ICU REQUIRED IMPORTED_TARGET icu-uc)
  pkg_check_modules(VANTO_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
  target_link_libraries(vanto_core PUBLIC PkgConfig::VANTO_ICU PkgConfig::VANTO_BROTLI)
endif()
