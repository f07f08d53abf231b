# Writes one screenshot test per view family into TEST_FILE, for ctest to
# include: each renders its family with PROGRAM into OUTPUT. Run after each
# build of LISTER (which prints the family names, one a line).
execute_process(COMMAND ${LISTER}
  OUTPUT_VARIABLE families
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LISTER} failed (${status}): ${errors}")
endif()
string(REGEX REPLACE "\n+$" "" families "${families}")
string(REPLACE "\n" ";" families "${families}")
set(content "")
foreach(family IN LISTS families)
  string(APPEND content
    "add_test([=[screenshots_${family}]=] [=[${PROGRAM}]=] --out [=[${OUTPUT}]=] [=[${family}]=])\n"
    "set_tests_properties([=[screenshots_${family}]=] PROPERTIES TIMEOUT ${TIMEOUT} COST 20 LABELS screenshots"
    " ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
endforeach()
file(WRITE "${TEST_FILE}" "${content}")
