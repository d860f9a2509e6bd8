# Copies the connector into the bundle at build time, so that packages that
# scripts/setup installs after configuring are still picked up.
# Usage: cmake -DSOURCE=<connector folder> -DDESTINATION=<bundle folder> -P copy_resources.cmake
file(MAKE_DIRECTORY ${DESTINATION})
# lib/ is copied afresh so that a module removed from the source leaves the bundle too.
file(REMOVE_RECURSE ${DESTINATION}/lib)
file(COPY ${SOURCE}/connector.js ${SOURCE}/package.json ${SOURCE}/lib DESTINATION ${DESTINATION})
if(EXISTS ${SOURCE}/node_modules)
  file(COPY ${SOURCE}/node_modules DESTINATION ${DESTINATION} PATTERN .zorva-lock EXCLUDE)
else()
  message(STATUS "connector/node_modules is missing: run scripts/setup to install the connector's packages")
endif()
