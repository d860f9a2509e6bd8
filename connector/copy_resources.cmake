# Copies the connector and its installed packages into the bundle at build time.
# Usage: cmake -DSOURCE=<connector folder> -DPACKAGES=<node_modules folder>
#              -DDESTINATION=<bundle folder> -P copy_resources.cmake
file(MAKE_DIRECTORY ${DESTINATION})
# lib/ and node_modules/ are copied afresh so that a module removed from the
# source or the lockfile leaves the bundle too.
file(REMOVE_RECURSE ${DESTINATION}/lib ${DESTINATION}/node_modules)
file(COPY ${SOURCE}/connector.js ${SOURCE}/package.json ${SOURCE}/lib ${PACKAGES} DESTINATION ${DESTINATION})
