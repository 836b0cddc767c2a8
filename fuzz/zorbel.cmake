# ZORBEL's readers of outside bytes: the exchange file through its import, and profile (INI)
# files as the companion program reads its job. Seeds are files the library and the tests write.
project_fuzzer(fuzz_exchange_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exchange_file_fuzzer.cpp
  LIBS zorbel platform_kernel platform_text
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/exchange)

project_fuzzer(fuzz_profile
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/profile_fuzzer.cpp
  LIBS zorbel_companion_order platform_kernel platform_text
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/profile)
