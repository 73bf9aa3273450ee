# The include rules of the layers under src/ (a unit test runs this):
#   cmake -DSOURCE_DIR=<the src folder> -P tools/check_includes.cmake
# Every #include "folder/..." of a file names the layer it reaches; each
# folder may reach only the layers its rule allows, so that the libraries of
# src/CMakeLists.txt link in one direction. Includes of no layer's folder
# (system headers, the generated gateway_base.h) are not layers and pass.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_includes: give the src folder: cmake -DSOURCE_DIR=<src> -P check_includes.cmake")
endif()

set(layers platform sdk config ui web bridge services app)

# What each folder may include, and the rule as the message states it.
set(allow_platform platform)
set(rule_platform "src/platform includes nothing above it")
set(allow_sdk platform sdk)
set(rule_sdk "src/sdk (the stand-ins for the outside services' client libraries) includes only src/platform")
set(allow_config platform sdk config)
set(rule_config "src/config includes only src/platform and src/sdk")
set(allow_ui platform sdk config ui web)
set(rule_ui "the shell (src/ui, src/web) does not include src/bridge, src/services or src/app: it reaches the bridge and the services through the hooks set at start-up (web/shell_hooks.h)")
set(allow_web ${allow_ui})
set(rule_web ${rule_ui})
set(allow_bridge platform sdk config ui web bridge services)
set(rule_bridge "src/bridge and src/services include anything but src/app")
set(allow_services ${allow_bridge})
set(rule_services ${rule_bridge})
set(allow_app ${layers})
set(rule_app "src/app includes everything")

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.c"
     "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(broken "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT layer IN_LIST layers OR file STREQUAL layer)
    string(APPEND broken "\n  src/${file}: outside every layer; give src/${layer} a rule in tools/check_includes.cmake")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+/" reached "${header}")
    string(REGEX REPLACE "/$" "" reached "${reached}")
    if(reached IN_LIST layers AND NOT reached IN_LIST allow_${layer})
      string(APPEND broken "\n  src/${file}: #include \"${header}\" breaks the rule: ${rule_${layer}}")
    endif()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "Includes that break the layers' rules:${broken}")
endif()
list(LENGTH files count)
message(STATUS "Include rules kept by ${count} files under src/")
