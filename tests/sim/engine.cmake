# Tests of the LEA engine: its decoder against the listing's, commands run
# and stepped through the target routines, the ROM's sample commands and the
# data files that name and feed them.
target_sources(sim_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LeaDecodeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaEngineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaRomTest.cpp)
target_compile_definitions(sim_tests PRIVATE KIV_DATA_DIR="${PROJECT_SOURCE_DIR}/data")

# The data files lie beside the programs, as the build copies them.
foreach(file ${KIV_DATA_FILES})
  get_filename_component(name ${file} NAME)
  add_test(NAME data.beside_kivctl.${name}
           COMMAND ${CMAKE_COMMAND} -E compare_files ${file} $<TARGET_FILE_DIR:kivctl>/${name})
endforeach()
