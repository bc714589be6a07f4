# Builds the Debian package of this build with cpack and looks inside: the
# program, its menu entry, icon and examples under /usr, and dependencies that
# name Debian's packages (found by dpkg-shlibdeps, plus Qt's platform plugins).
include(${CMAKE_CURRENT_LIST_DIR}/keep_manifest.cmake)

set(out ${WORK}/package)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CPACK} -G DEB -B ${out} --config ${BUILD}/CPackConfig.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE err)
put_back_manifest()
file(GLOB debs ${out}/zorvane_*.deb)
list(LENGTH debs count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages (${result}): ${log}${err}")
endif()

execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
foreach(file ./usr/bin/zorvane ./usr/share/applications/zorvane.desktop
        ./usr/share/icons/hicolor/256x256/apps/zorvane.png ./usr/share/icons/hicolor/scalable/apps/zorvane.svg
        ./usr/share/zorvane/Example/shifted.bmp ./usr/share/doc/zorvane/README.md)
  string(FIND "${contents}" " ${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${file}:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends)
foreach(package libc6 libqt6core6 libqt6gui6 libqt6widgets6 libfftw3-double3 qt6-qpa-plugins)
  string(FIND "${depends}" "${package}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package does not depend on ${package}: ${depends}")
  endif()
endforeach()
file(REMOVE_RECURSE ${out})
