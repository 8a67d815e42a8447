# Tests of the simulated target's link end. The process tests start the
# real kivsim, unpaced, on a pseudo-terminal.
target_sources(sim_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KivAgentTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimLineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetProgramTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KivsimOptionsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KivsimProcessTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkOverSimTest.cpp)
target_compile_definitions(sim_tests PRIVATE KIVSIM_EXE="$<TARGET_FILE:kivsim>")
add_dependencies(sim_tests kivsim)

add_test(NAME kivsim.help
         COMMAND ${CMAKE_COMMAND} -DKIVSIM=$<TARGET_FILE:kivsim>
                 -P ${CMAKE_CURRENT_LIST_DIR}/kivsim_help.cmake)

# The agent on random streams, against the answers recorded from the agent
# it replaced.
target_sources(sim_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AgentStreamTest.cpp)

# The ready MSP430 port's code on the simulated CPU. Without clang's MSP430
# back end the code is missing and the test fails rather than pass unseen.
target_sources(sim_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Msp430PortTest.cpp)
target_compile_definitions(sim_tests PRIVATE KIV_PORT_BIN_DIR="${KIV_PORT_BIN_DIR}")
if(TARGET kiv_port_code)
  add_dependencies(sim_tests kiv_port_code)
endif()

# The agent as an application builds it: plain C, KivInit()/KivLoop(), its
# settings as macros and a port of its own.
add_executable(agent_in_c_test ${CMAKE_CURRENT_LIST_DIR}/agent_in_c_test.c ${PROJECT_SOURCE_DIR}/agent/kiv_agent.c)
target_include_directories(agent_in_c_test PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(agent_in_c_test PRIVATE KIV_BUF_SIZE=16 KIV_NAME="Pump01" KIV_TICK_MS=100u KIV_START_DEBUG=1)
add_test(NAME agent.in_c COMMAND agent_in_c_test)
