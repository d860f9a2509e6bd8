# Copies the connector into the bundle at build time, with only those files of
# its npm packages that it loads.
# Usage: cmake -DSOURCE=<connector folder> -DSTAGING=<folder of the installed packages>
#              -DNODE=<node> -DDESTINATION=<bundle folder> -P copy_resources.cmake
# lib/ and node_modules/ are copied afresh so that a module removed from the
# source or the lockfile leaves the bundle too.
file(REMOVE_RECURSE ${STAGING}/lib ${DESTINATION}/lib ${DESTINATION}/node_modules)
file(MAKE_DIRECTORY ${DESTINATION})
file(COPY ${SOURCE}/lib DESTINATION ${STAGING})
execute_process(COMMAND ${NODE} ${SOURCE}/loaded_package_files.js ${STAGING}
                OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not list the npm package files the connector loads")
endif()
file(COPY ${SOURCE}/connector.js ${SOURCE}/package.json ${SOURCE}/lib DESTINATION ${DESTINATION})
string(STRIP "${loaded}" loaded)
string(REPLACE "\n" ";" loaded "${loaded}")
foreach(file IN LISTS loaded)
  get_filename_component(folder ${file} DIRECTORY)
  file(COPY ${STAGING}/node_modules/${file} DESTINATION ${DESTINATION}/node_modules/${folder})
endforeach()
