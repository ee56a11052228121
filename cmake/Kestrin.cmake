# Helpers shared by every folder.
#
# kestrin_add_test(<name> SOURCES <files>... [PLAIN] [ARGS <args>...]
#                  [LINK <targets>...] [LABELS <labels>...] [ENV <VAR=value>...]
#                  [DEFINES <definitions>...] [INCLUDES <dirs>...] [DEPENDS <targets>...])
#   The one way to declare a test program. Without PLAIN it is a GoogleTest
#   program (linked to the shared test support, every case found and run as
#   a test of its own); with PLAIN it is a program run once as the test
#   <name> with ARGS (the C tests, the fuzz targets). LABELS (e.g. the
#   library's name, tsan, fuzz) and ENV are given to every test it yields.
#   KESTRIN_SOURCE_DIR is defined for every test program.
function(kestrin_add_test name)
  cmake_parse_arguments(ARG "PLAIN" ""
    "SOURCES;ARGS;LINK;LABELS;ENV;DEFINES;INCLUDES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${name} PRIVATE
    KESTRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ${ARG_DEFINES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(ARG_PLAIN)
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENV)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
    return()
  endif()
  target_link_libraries(${name} PRIVATE kestrin_test_support
    GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_discovered)
  # gtest_discover_tests' PROPERTIES cannot carry a list, so the labels and
  # the environment are set by a script ctest reads after the discovery.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script} "if(${name}_discovered)\n")
  if(ARG_LABELS)
    file(APPEND ${script}
      "  set_tests_properties(\${${name}_discovered} PROPERTIES LABELS \"${ARG_LABELS}\")\n")
  endif()
  if(ARG_ENV)
    file(APPEND ${script}
      "  set_tests_properties(\${${name}_discovered} PROPERTIES ENVIRONMENT \"${ARG_ENV}\")\n")
  endif()
  file(APPEND ${script} "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# kestrin_add_library(<name> [DEPS <targets>...] [TEST_DEPS <targets>...])
#   <name>_core  static library of everything under src/ (what the tests link)
#   <name>       shared library made of the whole core; only the functions
#                marked with the library's export macro are visible
#   Kestrin::<name> alias; installed with the public headers under include/
#   tests/*_test.cpp  -> one GoogleTest program <name>_tests
#   tests/*_tsan_test.cpp -> the program <name>_tsan_tests (labels <name> and
#                     tsan: threaded tests that also run in the ThreadSanitizer tree)
#   tests/*_c_test.c  -> one plain C program per file, linked to the shared library
#   fuzz/*_fuzz.cpp   -> libFuzzer programs (label fuzz) when KESTRIN_BUILD_FUZZ is on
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
    set(data KESTRIN_TEST_DATA="${dir}/tests/data")
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    file(GLOB tsan_tests CONFIGURE_DEPENDS ${dir}/tests/*_tsan_test.cpp)
    if(tsan_tests)
      list(REMOVE_ITEM tests ${tsan_tests})
    endif()
    kestrin_add_test(${name}_tests SOURCES ${tests}
      INCLUDES ${dir}/src ${dir}/tests
      DEFINES ${data}
      LINK ${name}_core ${ARG_TEST_DEPS}
      LABELS ${name})
    if(tsan_tests)
      find_package(Threads REQUIRED)
      kestrin_add_test(${name}_tsan_tests SOURCES ${tsan_tests}
        INCLUDES ${dir}/src ${dir}/tests
        DEFINES ${data}
        LINK ${name}_core ${ARG_TEST_DEPS} Threads::Threads
        LABELS ${name} tsan)
    endif()
    file(GLOB ctests CONFIGURE_DEPENDS ${dir}/tests/*_c_test.c)
    foreach(ctest ${ctests})
      get_filename_component(stem ${ctest} NAME_WE)
      kestrin_add_test(${stem} PLAIN SOURCES ${ctest}
        DEFINES ${data}
        LINK ${name} kestrin_c_check
        LABELS ${name})
    endforeach()
  endif()

  if(KESTRIN_BUILD_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
    foreach(fuzzer ${fuzzers})
      get_filename_component(stem ${fuzzer} NAME_WE)
      kestrin_add_test(${stem} PLAIN SOURCES ${fuzzer}
        ARGS -max_total_time=${KESTRIN_FUZZ_SECONDS} -max_len=65536 -rss_limit_mb=2048
             ${CMAKE_CURRENT_BINARY_DIR}/${stem}_corpus
        INCLUDES ${dir}/src
        LINK ${name}_core
        LABELS fuzz)
      # The tree is built with -fsanitize=fuzzer-no-link; the driver links here.
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
      file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${stem}_corpus)
    endforeach()
  endif()
endfunction()
