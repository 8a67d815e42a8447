# kivctl on code files through the real process: block code converted to a
# hex dump, the dump expanded, and the result disassembled.
set(dump ${WORKDIR}/two_blocks.LHC)
set(expanded ${WORKDIR}/expanded.LHC)
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(COMMAND ${KIVCTL} convert ${BLOCKS} -o ${dump} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kivctl convert exited with ${rc}: ${err}")
endif()
execute_process(COMMAND ${KIVCTL} expand ${dump} --view 3C00 20 -o ${expanded} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kivctl expand exited with ${rc}: ${err}")
endif()
execute_process(COMMAND ${KIVCTL} disasm --plain ${expanded} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(SUBSTRING "${out}" 0 120 head)
if(NOT rc EQUAL 0 OR NOT head MATCHES "^3C00  :F00  80001234  MOVE.W  #0x1234,IR0\n3C04  :F01  FFFFFFFE  [^\n]*\n3C08  :F02  B000000B  LOOP")
  message(FATAL_ERROR "kivctl disasm of the expanded dump: rc=${rc}\n${out}")
endif()
# Expanding again is refused, and nothing is written.
execute_process(COMMAND ${KIVCTL} expand ${expanded} --view 3C00 20 OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err STREQUAL "Code is alredy expanded\n" OR NOT out STREQUAL "")
  message(FATAL_ERROR "second expand: rc=${rc} out=[${out}] err=[${err}]")
endif()
