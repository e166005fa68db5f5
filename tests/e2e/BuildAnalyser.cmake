# cmake -DSOURCE=DIR -DBUILD=DIR -P BuildAnalyser.cmake: builds the native dtmfbench-analyse in BUILD (a
# native build of SOURCE, configured first when it is not there yet), for the end-to-end cases.
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  if(BUILD STREQUAL "${SOURCE}/build/native")
    execute_process(COMMAND ${CMAKE_COMMAND} --preset native WORKING_DIRECTORY ${SOURCE}
                    COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target dtmfbench-analyse COMMAND_ERROR_IS_FATAL ANY)
