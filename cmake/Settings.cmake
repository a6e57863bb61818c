# Settings of the build: endpoints and secrets the program needs. Secrets have no default in source;
# pass them at configure time (-DDORVIKA_FEED=...) or at run time through the environment.
set(DORVIKA_PANEL_URL "" CACHE STRING "Account panel base address (https://host, no trailing slash)")
set(DORVIKA_MEMBER_CENTRE_URL "" CACHE STRING "Member centre address opened in the browser")
set(DORVIKA_FEED "" CACHE STRING "Line feed as url|key|cert (cert: base64 DER)")
set(DORVIKA_DNS_DOMESTIC "223.5.5.5" CACHE STRING "Domestic resolver (AliDNS)")
set(DORVIKA_DNS_ADBLOCK "94.140.14.14;94.140.15.15" CACHE STRING "Ad-blocking resolver pair (AdGuard DNS default)")
set(DORVIKA_DNS_THREATBLOCK "9.9.9.9;149.112.112.112" CACHE STRING "Threat-blocking resolver pair (Quad9)")
set(DORVIKA_DNS_PLAIN "1.1.1.1;1.0.0.1" CACHE STRING "Plain resolver pair (Cloudflare)")
set(DORVIKA_PROBE_URL "https://www.google.com/generate_204" CACHE STRING "Observatory delay probe")

foreach(pair IN ITEMS ADBLOCK THREATBLOCK PLAIN)
  list(LENGTH DORVIKA_DNS_${pair} n)
  if(NOT n EQUAL 2)
    message(FATAL_ERROR "DORVIKA_DNS_${pair} must hold two addresses separated by ';'")
  endif()
  list(GET DORVIKA_DNS_${pair} 0 DORVIKA_DNS_${pair}_1)
  list(GET DORVIKA_DNS_${pair} 1 DORVIKA_DNS_${pair}_2)
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_BINARY_DIR}/generated/dorvika/settings.h @ONLY)
add_library(dorvika_settings INTERFACE)
target_include_directories(dorvika_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
