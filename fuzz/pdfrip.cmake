# The PDF front end, fed outside bytes: MuPDF reads (and repairs) the document, and its first
# page is drawn through the raster module at a low resolution. Seeds are small documents of our
# own, one feature each. MuPDF's AGPL covers this target as it covers pdfrip.
project_fuzzer(fuzz_pdfrip
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfrip_fuzzer.cpp
  LIBS pdfrip_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pdf)
target_compile_definitions(fuzz_pdfrip PRIVATE MORVANE_MODULE="$<TARGET_FILE:morvane>"
                                               DITHER_MODULE="$<TARGET_FILE:dither>")
add_dependencies(fuzz_pdfrip morvane dither)
