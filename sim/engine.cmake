# The LEA engine: the accelerator's behavioural model, its decoder, and the
# LEA code ROM with the sample commands.
target_sources(kivsim_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LeaEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaEngineDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaRom.cpp)
