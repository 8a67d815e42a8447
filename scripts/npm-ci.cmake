# cmake -DSRC=folder -DDEST=folder -DNPM=npm -P npm-ci.cmake
# Installs the npm packages pinned in SRC's package-lock.json into DEST (a
# folder under the build folder, never a global one). DEST keeps a copy of
# the lock file it was installed from, so a second run with the same lock
# does nothing and needs no network.
file(MAKE_DIRECTORY ${DEST})
set(stamp ${DEST}/.installed-lock.json)
if(EXISTS ${stamp} AND EXISTS ${DEST}/node_modules)
  file(SHA256 ${SRC}/package-lock.json want)
  file(SHA256 ${stamp} have)
  if(want STREQUAL have)
    return()
  endif()
endif()
file(COPY ${SRC}/package.json ${SRC}/package-lock.json DESTINATION ${DEST})
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --prefer-offline --ignore-scripts
                WORKING_DIRECTORY ${DEST} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm ci in ${DEST} failed (${rc})")
endif()
file(COPY_FILE ${SRC}/package-lock.json ${stamp})
