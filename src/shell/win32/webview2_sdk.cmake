# The WebView2 SDK: NuGet package Microsoft.Web.WebView2, pinned to one version
# and one archive digest, fetched at configure time by the .NET SDK's own
# client into the build folder. Nothing of it is kept in the repository.
#
# Sets VANTO_WEBVIEW2_INCLUDE (WebView2.h and the EventToken.h shim) and
# VANTO_WEBVIEW2_LOADER (Microsoft's static loader, made linkable with GNU ld).

set(VANTO_WEBVIEW2_VERSION 1.0.4314.35)
set(VANTO_WEBVIEW2_SHA512
  70e6a256a3f7066407327c46a59cc034cdb6b545e0c9cae2b322478c818dcc868cb26f225e3ecac7e71e620f916d8c09b734f4d3da9f7054e872f54b63e7a433)

set(vanto_wv2_dir ${VANTO_DEPS_DIR}/webview2)
set(vanto_wv2_package ${vanto_wv2_dir}/packages/microsoft.web.webview2/${VANTO_WEBVIEW2_VERSION})
set(vanto_wv2_archive ${vanto_wv2_package}/microsoft.web.webview2.${VANTO_WEBVIEW2_VERSION}.nupkg)

if(NOT EXISTS ${vanto_wv2_dir}/verified-${VANTO_WEBVIEW2_VERSION})
  find_program(VANTO_DOTNET dotnet)
  if(NOT VANTO_DOTNET)
    message(FATAL_ERROR "The Windows build fetches the WebView2 SDK from NuGet with the .NET SDK, "
                        "and `dotnet` is not on the PATH: install the .NET SDK first.")
  endif()
  # A project that only downloads: no build, no assets; the SDK's own target
  # framework, so that nothing else is fetched.
  file(WRITE ${vanto_wv2_dir}/fetch/fetch.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>net$(BundledNETCoreAppTargetFrameworkVersion)</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include=\"Microsoft.Web.WebView2\" Version=\"[${VANTO_WEBVIEW2_VERSION}]\" />
  </ItemGroup>
</Project>
")
  message(STATUS "vanto: fetching Microsoft.Web.WebView2 ${VANTO_WEBVIEW2_VERSION} with dotnet restore")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${VANTO_DOTNET} restore ${vanto_wv2_dir}/fetch/fetch.csproj --packages ${vanto_wv2_dir}/packages
    RESULT_VARIABLE vanto_wv2_status)
  if(NOT vanto_wv2_status EQUAL 0 OR NOT EXISTS ${vanto_wv2_archive})
    message(FATAL_ERROR "dotnet restore could not fetch Microsoft.Web.WebView2 ${VANTO_WEBVIEW2_VERSION}")
  endif()
  file(SHA512 ${vanto_wv2_archive} vanto_wv2_digest)
  if(NOT vanto_wv2_digest STREQUAL VANTO_WEBVIEW2_SHA512)
    message(FATAL_ERROR "Microsoft.Web.WebView2 ${VANTO_WEBVIEW2_VERSION} is not the archive this build "
                        "was made with (SHA-512 ${vanto_wv2_digest})")
  endif()
  file(WRITE ${vanto_wv2_dir}/verified-${VANTO_WEBVIEW2_VERSION} "${vanto_wv2_digest}\n")
endif()

# mingw-w64 names the header <eventtoken.h>; WebView2.h asks for EventToken.h.
file(WRITE ${vanto_wv2_dir}/shim/EventToken.h "#include <eventtoken.h>\n")
set(VANTO_WEBVIEW2_INCLUDE ${vanto_wv2_dir}/shim ${vanto_wv2_package}/build/native/include)

# The static loader is built with MSVC. GNU ld takes it once its IID_*
# definitions (which WebView2.h defines too) are local to it and its linker
# directives for MSVC's libraries are gone; msvc_runtime_stand_ins.c supplies
# the few MSVC runtime symbols it calls.
set(VANTO_WEBVIEW2_LOADER ${vanto_wv2_dir}/libwebview2loader.a)
if(NOT EXISTS ${VANTO_WEBVIEW2_LOADER})
  find_program(VANTO_MINGW_OBJCOPY ${VANTO_MINGW_TRIPLE}-objcopy REQUIRED)
  find_program(VANTO_MINGW_AR ${VANTO_MINGW_TRIPLE}-ar REQUIRED)
  set(vanto_wv2_static ${vanto_wv2_package}/build/native/x64/WebView2LoaderStatic.lib)
  set(vanto_wv2_objects ${vanto_wv2_dir}/loader-objects)
  file(REMOVE_RECURSE ${vanto_wv2_objects})
  execute_process(COMMAND ${VANTO_MINGW_AR} t ${vanto_wv2_static}
                  OUTPUT_VARIABLE vanto_wv2_members RESULT_VARIABLE vanto_wv2_status)
  if(NOT vanto_wv2_status EQUAL 0)
    message(FATAL_ERROR "cannot list ${vanto_wv2_static}")
  endif()
  string(REGEX REPLACE "\n$" "" vanto_wv2_members "${vanto_wv2_members}")
  string(REPLACE "\n" ";" vanto_wv2_members "${vanto_wv2_members}")
  # ar writes each member to its stored relative path.
  foreach(member IN LISTS vanto_wv2_members)
    get_filename_component(member_dir ${member} DIRECTORY)
    file(MAKE_DIRECTORY ${vanto_wv2_objects}/${member_dir})
  endforeach()
  execute_process(COMMAND ${VANTO_MINGW_AR} x ${vanto_wv2_static}
                  WORKING_DIRECTORY ${vanto_wv2_objects} RESULT_VARIABLE vanto_wv2_status)
  if(NOT vanto_wv2_status EQUAL 0)
    message(FATAL_ERROR "cannot extract ${vanto_wv2_static}")
  endif()
  foreach(member IN LISTS vanto_wv2_members)
    execute_process(COMMAND ${VANTO_MINGW_OBJCOPY} --wildcard --localize-symbol=IID_*
                            --remove-section=.drectve ${member}
                    WORKING_DIRECTORY ${vanto_wv2_objects} RESULT_VARIABLE vanto_wv2_status)
    if(NOT vanto_wv2_status EQUAL 0)
      message(FATAL_ERROR "cannot prepare ${member} of ${vanto_wv2_static}")
    endif()
  endforeach()
  execute_process(COMMAND ${VANTO_MINGW_AR} rcs ${VANTO_WEBVIEW2_LOADER}.tmp ${vanto_wv2_members}
                  WORKING_DIRECTORY ${vanto_wv2_objects} RESULT_VARIABLE vanto_wv2_status)
  if(NOT vanto_wv2_status EQUAL 0)
    message(FATAL_ERROR "cannot archive the prepared WebView2 loader")
  endif()
  file(RENAME ${VANTO_WEBVIEW2_LOADER}.tmp ${VANTO_WEBVIEW2_LOADER})
endif()
