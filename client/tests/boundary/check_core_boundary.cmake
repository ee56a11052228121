# Preprocesses each probe with client/core's include path (the boundary folder
# first, as core's units see it) and checks the outcome the probe's table
# row expects: the Qt Core probe compiles, every other one stops at the
# boundary's #error.
#   COMPILER  the C++ compiler
#   INCLUDES  core's include folders, "|" between them
#   PROBES    this folder
string(REPLACE "|" ";" includes "${INCLUDES}")
# Preprocessing is enough: the boundary stops the preprocessor.
set(flags -std=c++20 -fPIC -E -o /dev/null)
foreach(folder IN LISTS includes)
  list(APPEND flags "-I${folder}")
endforeach()

# probe file ; expected: "compiles" or the module the error names
set(cases
  "core_only.cpp;compiles"
  "widgets.cpp;Qt Widgets"
  "widgets_module.cpp;Qt Widgets"
  "widgets_indirect.cpp;Qt Widgets"
  "gui.cpp;Qt Gui"
  "webengine_widgets.cpp;Qt WebEngine"
  "webengine_core.cpp;Qt WebEngine"
  "opengl_widgets.cpp;Qt OpenGL Widgets")
set(failures "")
# The rows are flattened into pairs.
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} probe)
  list(GET cases ${j} expected)
  execute_process(COMMAND ${COMPILER} ${flags} ${PROBES}/${probe}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "compiles")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${probe}: should compile, but:\n${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${probe}: compiles, but it reaches a ${expected} header\n")
  elseif(NOT err MATCHES "client/core links no widgets: a unit reaches a ${expected} header")
    string(APPEND failures "${probe}: failed, but not at the boundary:\n${err}\n")
  else()
    message(STATUS "${probe}: stopped at the boundary (${expected})")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
