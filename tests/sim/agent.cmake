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
