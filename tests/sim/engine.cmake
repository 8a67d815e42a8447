# Tests of the LEA engine: its decoder against the listing's, commands run
# and stepped through the target routines, the ROM's sample commands and the
# data files that name and feed them.
target_sources(sim_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LeaDecodeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaEngineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeaRomTest.cpp)
target_compile_definitions(sim_tests PRIVATE KIV_DATA_DIR="${PROJECT_SOURCE_DIR}/data")

# The data files lie beside the controller, as its build copies them.
if(TARGET kiv-controller)
  file(GLOB engine_data_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
  foreach(file ${engine_data_files})
    get_filename_component(name ${file} NAME)
    add_test(NAME data.beside_controller.${name}
             COMMAND ${CMAKE_COMMAND} -E compare_files ${file} $<TARGET_FILE_DIR:kiv-controller>/${name})
  endforeach()
endif()
