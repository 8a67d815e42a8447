# The machine: MSP430X CPU, device memory map and peripherals.
target_sources(kivsim_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Msp430xDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Msp430xCpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimDevice.cpp)
