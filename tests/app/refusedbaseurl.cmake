# Runs the app built with a base URL the client refuses: it must say why on standard error and
# exit with code 1, not die of an uncaught exception.
execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc STREQUAL "1")
  message(FATAL_ERROR "exit code '${rc}', expected 1; stderr: ${err}")
endif()
if(NOT err MATCHES "must use https \\(plain http only for a loopback host\\), got 'http://attendance.example.org/api'")
  message(FATAL_ERROR "unexpected standard error: '${err}'")
endif()
