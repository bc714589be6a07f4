# Starts the program on a file that does not exist: it must report the error
# and keep running (the report's message box blocks until timeout ends it).
execute_process(COMMAND timeout 5 ${PROGRAM} /nonexistent/picture.bmp
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 124)
  message(FATAL_ERROR "the program ended on its own (${result}): ${out}${err}")
endif()
