# The simulated target's link end: the agent, the in-process transport and
# the synthetic target program.
target_sources(kivsim_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KivAgent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimTransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimMachine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetProgram.cpp)
