# Tests of the simulated target's link end.
target_sources(sim_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KivAgentTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetProgramTest.cpp)
