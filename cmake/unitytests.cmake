# cmake -DOUTPUT=<file> -DSOURCES=<a|b|...> -P unitytests.cmake
# Writes one translation unit that compiles several test files together. Every header the
# files include comes first, at global scope; then each file is included inside a namespace
# of its own, so helpers and fixtures of the same name in two files stay apart (their own
# includes are then already done and add nothing inside the namespace).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(headers "")
foreach(source IN LISTS SOURCES)
  get_filename_component(dir ${source} DIRECTORY)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" spec "${line}")
    string(REGEX MATCH "^(<[^>]*>|\"[^\"]*\")" spec "${spec}")
    # A file's own moc output belongs to that file alone.
    if(spec MATCHES "\\.moc\"$")
      continue()
    endif()
    # A header beside the test file is named by its full path: the unit is elsewhere.
    if(spec MATCHES "^\"(.*)\"$")
      set(local "${dir}/${CMAKE_MATCH_1}")
      if(EXISTS "${local}")
        set(spec "\"${local}\"")
      endif()
    endif()
    if(NOT spec IN_LIST headers)
      list(APPEND headers "${spec}")
    endif()
  endforeach()
endforeach()
set(text "// Generated from the test files below; edit those.\n")
foreach(spec IN LISTS headers)
  string(APPEND text "#include ${spec}\n")
endforeach()
foreach(source IN LISTS SOURCES)
  get_filename_component(name ${source} NAME_WE)
  string(APPEND text "namespace ${name} {\n#include \"${source}\"\n}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
