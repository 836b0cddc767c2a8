# The image library's three readers, each fed outside bytes; seeds are the test pictures.
foreach(reader bmp png jpeg)
  project_fuzzer(fuzz_imaging_${reader}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/imaging_fuzzer.cpp
    LIBS win_imaging platform_imaging_internals
    CORPUS ${CMAKE_SOURCE_DIR}/tests/data/imaging/${reader})
  target_compile_definitions(fuzz_imaging_${reader} PRIVATE IMAGING_FUZZ_READER=platform::imaging::decode_${reader})
endforeach()
