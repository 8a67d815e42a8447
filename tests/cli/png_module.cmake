# kivctl starts without Qt: the chart of dim --png comes from a module beside
# it, loaded only then. Without the module the chart is refused with its
# reason and every other command still works.
execute_process(COMMAND readelf -d ${KIVCTL} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${KIVCTL} failed")
endif()
if(dyn MATCHES "NEEDED[^\n]*Qt")
  message(FATAL_ERROR "kivctl loads Qt at its start:\n${dyn}")
endif()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(area "Near 30000 (int16)")
execute_process(COMMAND ${KIVCTL} dim ${DATA}/Signals.dim --values --area ${area} --png ${WORKDIR}/chart.png
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT EXISTS ${WORKDIR}/chart.png)
  message(FATAL_ERROR "dim --png: rc=${rc} out=[${out}] err=[${err}]")
endif()
file(READ ${WORKDIR}/chart.png signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "dim --png wrote no PNG: ${signature}")
endif()

# A kivctl on its own, its data files beside it but no chart module.
file(COPY ${KIVCTL} ${DATA}/CasmDef.def DESTINATION ${WORKDIR}/alone)
get_filename_component(name ${KIVCTL} NAME)
execute_process(COMMAND ${WORKDIR}/alone/${name} dim ${DATA}/Signals.dim --values --area ${area}
                        --png ${WORKDIR}/alone/chart.png
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "the chart could not be drawn: the chart module could not be loaded"
   OR EXISTS ${WORKDIR}/alone/chart.png)
  message(FATAL_ERROR "dim --png without its module: rc=${rc} out=[${out}] err=[${err}]")
endif()
execute_process(COMMAND ${WORKDIR}/alone/${name} asm --plain "MOVE.W #0x1234,IR0"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "80001234\n")
  message(FATAL_ERROR "asm without the chart module: rc=${rc} out=[${out}] err=[${err}]")
endif()
file(REMOVE_RECURSE ${WORKDIR})
