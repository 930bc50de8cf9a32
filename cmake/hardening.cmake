# Hardened as Debian builds its packages: the flags dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all (stack protector, _FORTIFY_SOURCE,
# format checks, RELRO with BIND_NOW), and a position-independent executable
# whatever the compiler's default. Its -g and -O2 are left to the build type.
# Not for a Debug build, where _FORTIFY_SOURCE has no optimiser to work with
# (and the sanitizers bring their own checks), nor for the Windows game and
# the web page, whose WebAssembly has no native stack or loader to harden.

option(VISELICA_HARDEN "Build with Debian's hardening flags (dpkg-buildflags)" ON)
set(VISELICA_HARDENED OFF)
if(NOT VISELICA_HARDEN OR WIN32 OR EMSCRIPTEN OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(VISELICA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VISELICA_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (Debian package dpkg-dev) not found: the build is not hardened")
  return()
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${VISELICA_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # Level 2 checks a copy only where the buffer's size is known when compiled,
  # and every such call of ours is checked then already: the program would
  # have no checked call at all. Level 3 (glibc 2.34, gcc 12, clang 9) also
  # checks the copies whose sizes are known only at run time.
  string(REPLACE "-D_FORTIFY_SOURCE=2" "-D_FORTIFY_SOURCE=3" flags "${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  if(kind STREQUAL "LDFLAGS")
    add_link_options(${flags})
  else()
    add_compile_options(${flags})
  endif()
endforeach()
# What later dpkg versions add under hardening=+all, its stackclash and branch
# features, and what hardening-check asks for: stack clash protection, and
# control flow integrity (Intel CET) on x86-64.
add_compile_options(-fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
endif()
set(VISELICA_HARDENED ON)
