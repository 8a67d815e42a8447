# kivctl frame prints the read of the device descriptor; kivctl decode reads a
# captured stream from standard input and closes with the link state.
execute_process(COMMAND ${KIVCTL} frame R 1A00 14
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "R0A001A000014BA\n")
  message(FATAL_ERROR "kivctl frame: rc=${rc} out=[${out}] err=[${err}]")
endif()

execute_process(COMMAND ${KIVCTL} decode INPUT_FILE ${STREAM}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(expected "state LinkMode=2 PktDone=1 RunDone=1 RdBuf=A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "kivctl decode: rc=${rc} out=[${out}] err=[${err}]")
endif()
