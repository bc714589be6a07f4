# Installs the build into a temporary DESTDIR as `cmake --install` would under
# /usr/local: the file list must be exactly the expected one, the menu entry
# must validate, the examples must lie where the program looks for them from
# its own folder (bin/../share/zorvane/Example), and the installed program must
# start on one of them and keep running until `timeout` ends it; the installed
# command line aligns that example.
include(${CMAKE_CURRENT_LIST_DIR}/keep_manifest.cmake)

set(root ${WORK}/destdir)
file(REMOVE_RECURSE ${root})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr/local
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
put_back_manifest()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()

set(share usr/local/share)
set(expected usr/local/bin/zorvane usr/local/bin/zorvane-align ${share}/applications/zorvane.desktop ${share}/doc/zorvane/README.md
  ${share}/icons/hicolor/scalable/apps/zorvane.svg)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected ${share}/icons/hicolor/${size}x${size}/apps/zorvane.png)
endforeach()
file(GLOB examples RELATIVE ${SOURCE}/Example ${SOURCE}/Example/*)
foreach(example IN LISTS examples)
  list(APPEND expected ${share}/zorvane/Example/${example})
endforeach()
file(GLOB_RECURSE installed RELATIVE ${root} ${root}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n${installed}\nexpected:\n${expected}")
endif()

execute_process(COMMAND desktop-file-validate ${root}/${share}/applications/zorvane.desktop
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "the menu entry does not validate: ${out}${err}")
endif()

if(NOT IS_DIRECTORY ${root}/usr/local/bin/../share/zorvane/Example)
  message(FATAL_ERROR "the examples are not where the installed program looks for them")
endif()
execute_process(COMMAND timeout 3 ${root}/usr/local/bin/zorvane ${root}/${share}/zorvane/Example/shifted.bmp
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 124)
  message(FATAL_ERROR "the installed program ended on its own (${result}): ${out}${err}")
endif()
execute_process(COMMAND ${root}/usr/local/bin/zorvane-align --json ${root}/${share}/zorvane/Example/shifted.bmp
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "\"red\": \\[-5, 3\\]")
  message(FATAL_ERROR "the installed command line did not align the example (${result}): ${out}${err}")
endif()
file(REMOVE_RECURSE ${root})
