# Runs PROGRAM (through EMULATOR when given: the cross build's programs run under Wine) and
# fails unless it exits with 0 and prints exactly the text of EXPECTED.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE errors TIMEOUT 50)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended with ${status}\n${output}${errors}")
endif()
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${PROGRAM} printed\n${output}\ninstead of\n${expected}\n${errors}")
endif()
message(STATUS "${PROGRAM} printed what it must:\n${output}")
