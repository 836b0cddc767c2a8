# The page renderer's script reader, fed outside bytes; seeds are scripts that exercise every
# operation, setting and error. The reader is its own library, instrumented for coverage like
# every library of the fuzz build.
project_fuzzer(fuzz_riprender_script
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/riprender_script_fuzzer.cpp
  LIBS riprender_script
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/riprender)
