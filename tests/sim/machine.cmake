# Tests of the machine: CPU instruction table, the target routines run on the
# simulated device, and the decoder checked against mspdebug where installed.
target_sources(sim_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Msp430xCpuTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimDeviceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetRoutinesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MspdebugDiffTest.cpp)
