# The simulated target's link end: the agent, the in-process transport, the
# line model, the pseudo-terminal server and the synthetic target program.
target_sources(kivsim_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SimAgent.cpp
  ${PROJECT_SOURCE_DIR}/agent/kiv_agent.c
  ${CMAKE_CURRENT_LIST_DIR}/SimTransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtyServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KivsimOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimMachine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetProgram.cpp)

add_executable(kivsim ${CMAKE_CURRENT_LIST_DIR}/kivsim_main.cpp)
target_link_libraries(kivsim PRIVATE kivsim_lib)

