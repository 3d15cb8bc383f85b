# Runs the sanitizer probe in each mode: every report must end it with EXPECTED.
foreach(mode overflow undefined leak)
  execute_process(COMMAND ${PROBE} ${mode} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL EXPECTED)
    message(FATAL_ERROR "sanitizer probe '${mode}' ended with ${rc}, expected ${EXPECTED}")
  endif()
endforeach()
