# Runs kivctl disasm on the four worked examples and compares its standard
# output byte for byte with the expected file.
execute_process(COMMAND ${KIVCTL} disasm 00000000 7FFFFFFF 80001234 A000FFF0
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kivctl disasm exited with ${rc}: ${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "kivctl disasm printed:\n${out}\nexpected:\n${expected}")
endif()

# A malformed word is reported on stderr with a non-zero exit; the good words
# around it are still printed.
execute_process(COMMAND ${KIVCTL} disasm 80001234 XYZ B0800000
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "XYZ" OR NOT out STREQUAL "MOVE.W{#0x1234,IR0}\nBRK}\n")
  message(FATAL_ERROR "malformed word: rc=${rc} out=[${out}] err=[${err}]")
endif()
