# project_test(NAME LABEL [SLOW] SOURCES... [LIBS ...])
# One GoogleTest executable, registered with CTest under the layer's label; SLOW adds the label
# `slow` to tests that render whole pages (`ctest -LE slow` leaves them out).
function(project_test name label)
  cmake_parse_arguments(PT "SLOW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${PT_SOURCES})
  # Tests may look inside the layer they test, and share helpers named from the source root
  # ("tests/store/store_fixture.h").
  target_link_libraries(${name} PRIVATE ${PT_LIBS} platform_internals GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${label})
  if(PT_SLOW)
    list(APPEND labels slow)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
endfunction()

# Exports of a library: only the names in the version script are visible.
function(project_exports target version_script)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${version_script})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${version_script}")
endfunction()
