# Runs kivctl dim on the shipped code RAM sample's data image and compares its
# standard output byte for byte; a file with a rejected line exits with 1.
execute_process(COMMAND ${KIVCTL} dim ${DIM} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(expected "title Code RAM sample
write 2C00 32 0000000000000000000000000000000000000000000000000000000000000000
write 2C20 4 00000000
entry RamSample 0x01E0 0x0B00 0x0B00 kind=4 address=0000 length=0 width=0
entry Output at SRC0 kind=5 address=0000 length=0 width=0
entry Ramp (1..8) kind=3 address=2C00 length=32 width=16
entry Sum (low and high half) kind=2 address=2C20 length=4 width=4
")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kivctl dim exited with ${rc}: ${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "kivctl dim printed:\n${out}\nexpected:\n${expected}")
endif()

file(WRITE ${WORK}/bad.dim "Label: A\r\n0x2C00 1234 5678\r\n0x2C04 12\r\n")
execute_process(COMMAND ${KIVCTL} dim ${WORK}/bad.dim OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out MATCHES "write 2C00 4 34127856\n" OR NOT out MATCHES "rejected 3: byte values")
  message(FATAL_ERROR "rejected line: rc=${rc} out=[${out}] err=[${err}]")
endif()
