# Helpers shared by the three libraries.
#
# kestrin_add_library(<name> [DEPS <targets>...])
#   <name>_core  static library of everything under src/ (what the tests link)
#   <name>       shared library made of the whole core; only the functions
#                marked with the library's export macro are visible
#   Kestrin::<name> alias; installed with the public headers under include/
#   tests/*_test.cpp  -> one GoogleTest executable <name>_tests
#   tests/*_c_test.c  -> one plain C program per file, linked to the shared library
#   fuzz/*_fuzz.cpp   -> libFuzzer targets when KESTRIN_BUILD_FUZZ is on
function(kestrin_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  string(TOUPPER ${name} upper)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
  add_library(${name}_core STATIC ${srcs})
  target_include_directories(${name}_core
    PUBLIC $<BUILD_INTERFACE:${dir}/include>
    PRIVATE ${dir}/src)
  target_compile_definitions(${name}_core PUBLIC ${upper}_BUILDING)
  target_link_libraries(${name}_core PUBLIC ${ARG_DEPS})

  add_library(${name} SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.c)
  add_library(Kestrin::${name} ALIAS ${name})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_core>")
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${dir}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map)
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    OUTPUT_NAME ${name}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports.map)
  # clang leaves the sanitizer runtimes out of shared libraries (the program
  # brings them), so the check for undefined symbols only holds without them.
  if(NOT KESTRIN_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()

  install(TARGETS ${name} EXPORT KestrinTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  if(KESTRIN_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_include_directories(${name}_tests PRIVATE ${dir}/src ${dir}/tests)
      target_compile_definitions(${name}_tests PRIVATE
        KESTRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KESTRIN_TEST_DATA="${dir}/tests/data")
      target_link_libraries(${name}_tests PRIVATE ${name}_core ${ARG_TEST_DEPS}
        GTest::gtest GTest::gtest_main GTest::gmock)
      gtest_discover_tests(${name}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name})
    endif()
    file(GLOB ctests CONFIGURE_DEPENDS ${dir}/tests/*_c_test.c)
    foreach(ctest ${ctests})
      get_filename_component(stem ${ctest} NAME_WE)
      add_executable(${stem} ${ctest})
      target_link_libraries(${stem} PRIVATE ${name})
      target_compile_definitions(${stem} PRIVATE
        KESTRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KESTRIN_TEST_DATA="${dir}/tests/data")
      add_test(NAME ${stem} COMMAND ${stem})
      set_tests_properties(${stem} PROPERTIES LABELS ${name})
    endforeach()
  endif()

  if(KESTRIN_BUILD_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
    foreach(fuzzer ${fuzzers})
      get_filename_component(stem ${fuzzer} NAME_WE)
      add_executable(${stem} ${fuzzer})
      target_include_directories(${stem} PRIVATE ${dir}/src)
      target_compile_definitions(${stem} PRIVATE KESTRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      # The tree is built with -fsanitize=fuzzer-no-link; the driver links here.
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${stem} PRIVATE ${name}_core)
      add_test(NAME ${stem}
        COMMAND ${stem} -max_total_time=${KESTRIN_FUZZ_SECONDS} -max_len=65536
                -rss_limit_mb=2048 ${CMAKE_CURRENT_BINARY_DIR}/${stem}_corpus)
      set_tests_properties(${stem} PROPERTIES LABELS fuzz)
      file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${stem}_corpus)
    endforeach()
  endif()
endfunction()
