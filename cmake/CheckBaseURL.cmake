# The client's base-URL rule at configure time: absolute http(s), and plain http only to a
# loopback host (127.0.0.0/8, [::1], localhost and its subdomains), as the client checks at run
# time. Included by the project; run alone with `cmake -DORVANE_BASE_URL=... -P` by the tests.
set(_loopback "(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\]|[Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]\\.?|[^/:@]+\\.[Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt])")
if(NOT ORVANE_BASE_URL MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[^/]+")
  message(FATAL_ERROR "ORVANE_BASE_URL must be an absolute http(s) URL, got '${ORVANE_BASE_URL}'")
endif()
if(ORVANE_BASE_URL MATCHES "^[Hh][Tt][Tt][Pp]://" AND NOT ORVANE_BASE_URL MATCHES "^[Hh][Tt][Tt][Pp]://${_loopback}(:[0-9]+)?(/|$)")
  message(FATAL_ERROR "ORVANE_BASE_URL must use https (plain http only for a loopback host), got '${ORVANE_BASE_URL}'")
endif()
