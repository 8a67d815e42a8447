# kivsim --help explains the options and exits 0; an unknown option is
# reported on stderr with exit status 2, before any terminal is opened.
execute_process(COMMAND ${KIVSIM} --help OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--drop-rate" OR NOT out MATCHES "--close-after")
  message(FATAL_ERROR "kivsim --help: rc=${rc} out=[${out}] err=[${err}]")
endif()
execute_process(COMMAND ${KIVSIM} --bogus OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "unknown option --bogus" OR NOT out STREQUAL "")
  message(FATAL_ERROR "kivsim --bogus: rc=${rc} out=[${out}] err=[${err}]")
endif()
