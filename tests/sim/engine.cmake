# Tests of the LEA engine: its decoder against the listing's, the commands
# run and stepped through the target routines, the ROM's sample commands and
# the data files that name them.
target_sources(sim_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LeaDecodeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaEngineTest.cpp)
