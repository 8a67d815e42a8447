# Compiles the agent and the ready eUSCI_A port for the real target with
# clang's MSP430 back end (int is 16 bits there, so conversions the host
# build passes over are errors here) and prints their code and data size.
# Every setting of the port is compiled once. Fails on the first error.
#
#   cmake -DCC=clang -DSIZE=llvm-size -DSRC=agent -DOUT=dir -P msp430-check.cmake
foreach(v CC SIZE SRC OUT)
  if(NOT ${v})
    message(FATAL_ERROR "msp430-check: ${v} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT})
set(flags --target=msp430 -std=c99 -ffreestanding -Os -Wall -Wextra -Werror -pedantic -Wconversion -Wshadow)

function(compile name source)
  execute_process(COMMAND ${CC} ${flags} ${ARGN} -c ${SRC}/${source} -o ${OUT}/${name}.o
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msp430-check: ${source} ${ARGN} does not compile:\n${out}${err}")
  endif()
endfunction()

function(show name what)
  execute_process(COMMAND ${SIZE} ${OUT}/${name}.o RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "\n *([0-9]+)[ \t]+([0-9]+)[ \t]+([0-9]+)")
    message(FATAL_ERROR "msp430-check: ${SIZE} failed on ${name}.o:\n${out}${err}")
  endif()
  message("${what}: code ${CMAKE_MATCH_1} bytes, data ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3} (bss) bytes")
endfunction()

compile(kiv_agent kiv_agent.c)
compile(kiv_agent_small kiv_agent.c -DKIV_BUF_SIZE=64 "-DKIV_NAME=\"Pump01\"" -DKIV_TICK_MS=0 -DKIV_START_DEBUG=1)
set(n 0)
foreach(clock 8000000 16000000)
  foreach(baud 115200 256000)
    foreach(where "-DKIV_LAUNCHPAD=5994" "-DKIV_LAUNCHPAD=6989" "-DKIV_UART=2;-DKIV_UART_VECTOR=48;-DKIV_RX_RING=16")
      math(EXPR n "${n} + 1")
      compile(kiv_port_${n} kiv_port_msp430_euscia.c -DKIV_SMCLK_HZ=${clock} -DKIV_BAUD=${baud} ${where})
    endforeach()
  endforeach()
endforeach()
compile(kiv_port kiv_port_msp430_euscia.c)

show(kiv_agent "kiv_agent.c for MSP430 (clang -Os)")
show(kiv_agent_small "kiv_agent.c with KIV_BUF_SIZE=64")
show(kiv_port "kiv_port_msp430_euscia.c (eUSCI_A0, 128-byte ring)")
