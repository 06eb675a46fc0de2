# Irrlicht 1.8 for the project's C++20 builds (the product's and the fuzz
# targets' own build).
#
# Irrlicht ships no CMake or pkg-config file: find its header (installed under
# an "irrlicht" folder) and its library (IRRLICHT_INCLUDE_DIR,
# IRRLICHT_LIBRARY).
#
# Its irrXML.h declares constructors as xmlChar<T>(), which C++20 no longer
# accepts. Every engine header includes it, so the builds use a copy of the
# headers with that one spelling corrected (xmlChar()), in IRRLICHT_COMPAT_DIR
# of the build folder. Include both IRRLICHT_COMPAT_DIR (for
# <irrlicht/IImage.h>) and IRRLICHT_COMPAT_DIR/irrlicht (the engine's headers
# include each other by bare name), as system folders.
find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)
find_library(IRRLICHT_LIBRARY NAMES Irrlicht REQUIRED)

set(IRRLICHT_COMPAT_DIR ${CMAKE_BINARY_DIR}/irrlicht-compat)
file(MAKE_DIRECTORY ${IRRLICHT_COMPAT_DIR}/irrlicht)
file(GLOB irrlicht_headers ${IRRLICHT_INCLUDE_DIR}/*.h)
foreach(header IN LISTS irrlicht_headers)
  get_filename_component(header_name ${header} NAME)
  file(READ ${header} header_text)
  string(REPLACE "xmlChar<T>(" "xmlChar(" header_text "${header_text}")
  # Written beside, then copied only when different, so a new configure run
  # does not make everything that includes the engine build again.
  file(WRITE ${IRRLICHT_COMPAT_DIR}/staging/${header_name} "${header_text}")
  file(COPY_FILE ${IRRLICHT_COMPAT_DIR}/staging/${header_name} ${IRRLICHT_COMPAT_DIR}/irrlicht/${header_name}
       ONLY_IF_DIFFERENT)
endforeach()
set(IRRLICHT_INCLUDE_PARENT ${IRRLICHT_COMPAT_DIR})
