# Fetches and unpacks one Debian source package with apt-get source, through a
# source list of its own, so the machine's apt configuration is never touched.
#   cmake -DPACKAGE=brotli -DDEST=<dir> -P debian_source.cmake
# Leaves the unpacked tree in <dir>/<package>-<upstream version>/ and writes
# its path to <dir>/<package>.path. A tree that is already there is kept.
cmake_minimum_required(VERSION 3.25)
if(NOT PACKAGE OR NOT DEST)
  message(FATAL_ERROR "usage: cmake -DPACKAGE=<source package> -DDEST=<dir> -P debian_source.cmake")
endif()

if(EXISTS "${DEST}/${PACKAGE}.path")
  file(READ "${DEST}/${PACKAGE}.path" existing)
  string(STRIP "${existing}" existing)
  if(IS_DIRECTORY "${existing}")
    return()
  endif()
endif()

if(NOT SUITE)
  set(SUITE bookworm)
endif()
if(NOT MIRROR)
  set(MIRROR http://deb.debian.org/debian)
endif()

find_program(APT_GET apt-get REQUIRED)
find_program(DPKG_SOURCE dpkg-source)
if(NOT DPKG_SOURCE)
  message(FATAL_ERROR "dpkg-source is missing: install Debian's dpkg-dev (listed in tools/debian-packages.txt)")
endif()

set(apt_dir "${DEST}/apt")
file(REMOVE_RECURSE "${apt_dir}")
file(MAKE_DIRECTORY "${apt_dir}/lists/partial" "${apt_dir}/archives/partial" "${DEST}")
file(WRITE "${apt_dir}/sources.list"
  "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${MIRROR} ${SUITE} main\n")
# The lists and caches live in our own folder; the download runs as the
# calling user because the private folder is not readable by apt's sandbox user.
set(apt_options
  -o "Dir::Etc::sourcelist=${apt_dir}/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=${apt_dir}/lists"
  -o "Dir::Cache::archives=${apt_dir}/archives"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
  -q)

execute_process(COMMAND ${APT_GET} ${apt_options} update
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apt-get update for the source list of ${SUITE} failed:\n${out}\n${err}")
endif()

file(MAKE_DIRECTORY "${DEST}/unpack")
execute_process(COMMAND ${APT_GET} ${apt_options} source ${PACKAGE}
  WORKING_DIRECTORY "${DEST}/unpack"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apt-get source ${PACKAGE} failed:\n${out}\n${err}")
endif()

file(GLOB trees LIST_DIRECTORIES true "${DEST}/unpack/${PACKAGE}-*")
list(FILTER trees EXCLUDE REGEX "\\.(dsc|tar\\..*|diff\\.gz)$")
list(LENGTH trees count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "apt-get source ${PACKAGE} left ${count} source trees in ${DEST}/unpack: ${trees}")
endif()
file(WRITE "${DEST}/${PACKAGE}.path" "${trees}\n")
file(REMOVE_RECURSE "${apt_dir}")
message(STATUS "Debian source of ${PACKAGE}: ${trees}")
