# The base-URL rule at configure time, over the same cases as the client's own table: each URL
# is checked by cmake/CheckBaseURL.cmake in a cmake process of its own.
set(cases
  "https://attendance.example.com/api|accepted"
  "HTTPS://attendance.example.com/api|accepted"
  "http://127.0.0.1:8787/api|accepted"
  "http://127.4.5.6/api|accepted"
  "http://localhost:8787/api|accepted"
  "http://[::1]:8787/api|accepted"
  "http://attendance.example.com/api|refused"
  "http://10.0.0.2/api|refused"
  "http://localhost.example.com/api|refused"
  "http://127.0.0.1.example.com/api|refused"
  "ftp://127.0.0.1/api|refused"
  "api/v1|refused"
)
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 url)
  list(GET parts 1 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DORVANE_BASE_URL=${url}" -P "${RULE}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(got accepted)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n  ${url}: ${got}, expected ${expected} ${err}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "base-URL rule:${failures}")
endif()
