# The distribution's hardening for everything we build, as Debian's own
# packages get it from dpkg-buildflags (hardening=+all): fortified libc
# calls, stack protector, position-independent executables, and full
# RELRO with immediate binding, so no writable relocation table remains.
#
# Fortify needs the optimiser and conflicts with the sanitizers' own
# interceptors, so optimised builds without sanitizers get it.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

option(FOLIVAR_HARDEN "Build with the distribution's hardening flags" ON)
if(FOLIVAR_HARDEN)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  if(NOT FOLIVAR_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    # Undefined first: the compiler may predefine another level.
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
