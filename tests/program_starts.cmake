# Starts the program as a user would, on the example picture and on a file that
# does not exist: either way it must come up and keep running (an unreadable
# file is reported in a message box) until `timeout` ends it.
foreach(argument "${EXAMPLE}" "/nonexistent/picture.bmp")
  execute_process(COMMAND timeout 3 ${PROGRAM} ${argument}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 124)
    message(FATAL_ERROR "started on ${argument}, the program ended on its own (${result}): ${out}${err}")
  endif()
endforeach()
