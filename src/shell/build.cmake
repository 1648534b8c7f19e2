# The engine's developer tools (its inspector, the menu's "Inspect", F12 and
# Ctrl+Shift+I) are for the service's developers: on in a Debug build unless
# turned off, never in a release build. Each window shell defines
# VANTO_DEVELOPER_TOOLS for its own code when it is on (shell/contract/developer_tools.h).
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(vanto_developer_tools_default ON)
else()
  set(vanto_developer_tools_default OFF)
endif()
option(VANTO_DEVELOPER_TOOLS "Keep the web engine's developer tools in the window" ${vanto_developer_tools_default})
