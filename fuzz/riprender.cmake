# The page renderer's script reader, fed outside bytes; seeds are scripts that exercise every
# operation, setting and error. The reader's sources are compiled into the target itself so that
# the fuzz build instruments them for coverage.
project_fuzzer(fuzz_riprender_script
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/riprender_script_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/tools/page_script.cpp
          ${CMAKE_SOURCE_DIR}/tools/script_document.cpp
  LIBS nlohmann_json::nlohmann_json platform_text
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/riprender)
target_include_directories(fuzz_riprender_script PRIVATE ${CMAKE_SOURCE_DIR}/tools)
