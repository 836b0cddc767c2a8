# Every outside library the build uses, found once here and used below by these names:
#   PkgConfig::LIBPNG  PkgConfig::LIBJPEG  PkgConfig::FREETYPE  PkgConfig::FONTCONFIG
#   PkgConfig::PIXMAN  ZLIB::ZLIB  Threads::Threads  nlohmann_json::nlohmann_json
#   GTest::gtest  GTest::gtest_main  benchmark::benchmark  MuPDF::MuPDF (pdfrip only)
#   Cups::Cups (Linux only)
# scripts/deps.sh installs the Debian packages that provide them.
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The bench's reference compositor.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)

# MuPDF, for the pdfrip command only (it is AGPL-3: no library of the project links it). Debian
# ships it as static libraries whose pkg-config file is wrong; the shared libraries they need
# are named by their full file names, as their development packages are not installed with it.
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
find_library(MUPDF_LIBRARY NAMES libmupdf.a REQUIRED)
find_library(MUPDF_THIRD_LIBRARY NAMES libmupdf-third.a REQUIRED)
set(MUPDF_SHARED_LIBRARIES)
foreach(lib libharfbuzz.so.0 libopenjp2.so.7 libjbig2dec.so.0 libgumbo.so.1 libmujs.so.2 liblcms2.so.2)
  string(MAKE_C_IDENTIFIER ${lib} var)
  find_library(MUPDF_DEP_${var} NAMES ${lib} REQUIRED)
  list(APPEND MUPDF_SHARED_LIBRARIES ${MUPDF_DEP_${var}})
endforeach()
add_library(MuPDF::MuPDF INTERFACE IMPORTED)
target_include_directories(MuPDF::MuPDF SYSTEM INTERFACE ${MUPDF_INCLUDE_DIR})
target_link_libraries(MuPDF::MuPDF INTERFACE ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY} PkgConfig::FREETYPE
                      PkgConfig::LIBJPEG ZLIB::ZLIB ${MUPDF_SHARED_LIBRARIES} m)

# CUPS (Linux only): libcups for printing to queues and reading and writing PWG raster, as
# Cups::Cups; CUPS_SERVERBIN_DIR and CUPS_DATA_DIR are where the system's CUPS keeps its filters
# and backends, and its MIME types. Debian ships no pkg-config file for it, hence the fallback.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(CUPS QUIET IMPORTED_TARGET cups)
  if(CUPS_FOUND)
    add_library(Cups::Cups ALIAS PkgConfig::CUPS)
  else()
    find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
    find_library(CUPS_LIBRARY NAMES cups REQUIRED)
    add_library(Cups::Cups UNKNOWN IMPORTED)
    set_target_properties(Cups::Cups PROPERTIES IMPORTED_LOCATION ${CUPS_LIBRARY}
                                                INTERFACE_INCLUDE_DIRECTORIES ${CUPS_INCLUDE_DIR})
  endif()
  find_program(CUPS_CONFIG_PROGRAM cups-config)
  set(CUPS_SERVERBIN_DIR /usr/lib/cups)
  set(CUPS_DATA_DIR /usr/share/cups)
  if(CUPS_CONFIG_PROGRAM)
    execute_process(COMMAND ${CUPS_CONFIG_PROGRAM} --serverbin OUTPUT_VARIABLE CUPS_SERVERBIN_DIR
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CUPS_CONFIG_PROGRAM} --datadir OUTPUT_VARIABLE CUPS_DATA_DIR
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
