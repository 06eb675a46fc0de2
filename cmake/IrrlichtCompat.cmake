# Irrlicht 1.8 for the project's C++20 builds (the product's and the fuzz
# targets' own build), as the imported target Irrlicht::Irrlicht.
#
# Irrlicht ships no CMake or pkg-config file: find its header (installed under
# an "irrlicht" folder) and its library.
#
# Its irrXML.h declares constructors as xmlChar<T>(), which C++20 no longer
# accepts. Every engine header includes it, so the builds use a copy of the
# headers with that one spelling corrected (xmlChar()), in the build folder's
# irrlicht-compat. The target's include folders are that copy's parent (for
# <irrlicht/IImage.h>) and the copy itself (the engine's headers include each
# other by bare name); an imported target's folders are system folders, so
# the engine's headers never warn.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)
find_library(IRRLICHT_LIBRARY NAMES Irrlicht REQUIRED)

set(irrlicht_compat_dir ${CMAKE_BINARY_DIR}/irrlicht-compat)
file(MAKE_DIRECTORY ${irrlicht_compat_dir}/irrlicht)
file(GLOB irrlicht_headers ${IRRLICHT_INCLUDE_DIR}/*.h)
foreach(header IN LISTS irrlicht_headers)
  get_filename_component(header_name ${header} NAME)
  file(READ ${header} header_text)
  string(REPLACE "xmlChar<T>(" "xmlChar(" header_text "${header_text}")
  # Written beside, then copied only when different, so a new configure run
  # does not make everything that includes the engine build again.
  file(WRITE ${irrlicht_compat_dir}/staging/${header_name} "${header_text}")
  file(COPY_FILE ${irrlicht_compat_dir}/staging/${header_name} ${irrlicht_compat_dir}/irrlicht/${header_name}
       ONLY_IF_DIFFERENT)
endforeach()

# The corrected headers must compile as C++20 (a newer engine may spell
# something else the old way); failing here beats failing in every file.
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_INCLUDES ${irrlicht_compat_dir} ${irrlicht_compat_dir}/irrlicht)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <irrlicht/irrlicht.h>
int main() { return irr::core::stringc("wall").size() == 4 ? 0 : 1; }
]] FOLIVAR_IRRLICHT_HEADERS_COMPILE)
cmake_pop_check_state()
if(NOT FOLIVAR_IRRLICHT_HEADERS_COMPILE)
  message(FATAL_ERROR "Irrlicht's headers in ${irrlicht_compat_dir} do not compile as C++20 after the "
                      "xmlChar<T>() correction; see CMakeFiles/CMakeError.log")
endif()

add_library(Irrlicht::Irrlicht UNKNOWN IMPORTED GLOBAL)
set_target_properties(Irrlicht::Irrlicht PROPERTIES
  IMPORTED_LOCATION ${IRRLICHT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${irrlicht_compat_dir};${irrlicht_compat_dir}/irrlicht")
