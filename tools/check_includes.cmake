# The include rules of the layers under src/ (a unit test runs this):
#   cmake -DSOURCE_DIR=<the src folder> -P tools/check_includes.cmake
# Every include of a file that reaches a file under src/, in any form
# ("folder/x.h", "../folder/x.h", "x.h" beside it, <folder/x.h>), names the
# unit it reaches; each unit may reach only the units its rule allows, so
# that the libraries of src/CMakeLists.txt link in one direction. A unit is
# a layer's folder or a part of one that is built on its own (the GTK
# backend, its web-process extension, main.cpp). Includes that reach no
# file under src/ (system headers, the generated gateway_base.h) pass.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_includes: give the src folder: cmake -DSOURCE_DIR=<src> -P check_includes.cmake")
endif()

# The units, a part before the folder that holds it: a file belongs to the
# first unit whose path starts its own.
set(units platform/gtk/extension platform/gtk platform sdk config ui web bridge services app/main.cpp app)

# What each unit may include, and the rule as the message states it.
set(allow_platform platform)
set(rule_platform "src/platform (without platform/gtk) includes nothing above it and not the GTK backend, which vq_platform does not link")
set(allow_platform/gtk platform platform/gtk)
set(rule_platform/gtk "src/platform/gtk, the GTK backend, includes only src/platform")
set(allow_platform/gtk/extension platform/gtk/extension)
set(rule_platform/gtk/extension "src/platform/gtk/extension, the web-process module, links none of our libraries and includes only its own files")
set(allow_sdk platform sdk)
set(rule_sdk "src/sdk (the stand-ins for the outside services' client libraries) includes only src/platform (not platform/gtk)")
set(allow_config platform sdk config)
set(rule_config "src/config includes only src/platform (not platform/gtk) and src/sdk")
set(allow_ui platform sdk config ui web)
set(rule_ui "the shell (src/ui, src/web) does not include src/bridge, src/services, src/app or src/platform/gtk: it reaches the bridge and the services through the hooks set at start-up (web/shell_hooks.h)")
set(allow_web ${allow_ui})
set(rule_web ${rule_ui})
set(allow_bridge platform sdk config ui web bridge services)
set(rule_bridge "src/bridge and src/services include anything but src/app and src/platform/gtk")
set(allow_services ${allow_bridge})
set(rule_services ${rule_bridge})
set(allow_app platform sdk config ui web bridge services app)
set(rule_app "src/app includes everything but src/platform/gtk, which only main.cpp (vqapp) links")
set(allow_app/main.cpp ${allow_app} platform/gtk)
set(rule_app/main.cpp "src/app/main.cpp includes everything but the web-process extension")

# The unit of a path under src/ into `out`; empty when it is in none.
function(unit_of path out)
  foreach(unit IN LISTS units)
    string(LENGTH "${unit}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(path STREQUAL unit OR head STREQUAL "${unit}/")
      set(${out} "${unit}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The path under src/ of `candidate` (relative to src/) into `out` when it
# names a file there; else empty.
function(file_under_src candidate out)
  cmake_path(NORMAL_PATH candidate)
  if(NOT candidate MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${candidate}" AND EXISTS "${SOURCE_DIR}/${candidate}"
     AND NOT IS_DIRECTORY "${SOURCE_DIR}/${candidate}")
    set(${out} "${candidate}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The file under src/ an include reaches, as the compiler finds it: a
# quoted one first beside the including file, then (both forms) from src/,
# which is on the include path.
function(reached_file file line out)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1;\\2" parts "${line}")
  list(GET parts 0 quote)
  list(GET parts 1 header)
  set(found "")
  if(quote STREQUAL "\"")
    cmake_path(GET file PARENT_PATH folder)
    if(folder)
      file_under_src("${folder}/${header}" found)
    else()
      file_under_src("${header}" found)
    endif()
  endif()
  if(NOT found)
    file_under_src("${header}" found)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.c"
     "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(broken "")
foreach(file IN LISTS files)
  unit_of("${file}" unit)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(NOT unit OR file STREQUAL folder)
    string(APPEND broken "\n  src/${file}: outside every layer; give src/${folder} a rule in tools/check_includes.cmake")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    reached_file("${file}" "${line}" target)
    if(NOT target)
      continue()
    endif()
    unit_of("${target}" reached)
    if(reached AND NOT reached IN_LIST allow_${unit})
      string(STRIP "${line}" shown)
      string(APPEND broken "\n  src/${file}: ${shown} (src/${target}) breaks the rule: ${rule_${unit}}")
    endif()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "Includes that break the layers' rules:${broken}")
endif()
list(LENGTH files count)
message(STATUS "Include rules kept by ${count} files under src/")
