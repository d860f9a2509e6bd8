# Writes the bundle's Info.plist from its template, with a ConnectorBuild made
# of the project version and a digest of what the service runs: the bundled
# connector's files and the node that the bundle's node-x64 names. A changed
# connector always gets a new value, so an upgrade rewrites the agent and the
# service restarts on the new files; an unchanged one keeps its value and its
# running service. The file is left alone when nothing in it changed.
# Usage: cmake -DTEMPLATE=<Info.plist.in> -DOUTPUT=<Info.plist> -DZORVA_BUNDLE_IDENTIFIER=<identifier>
#              -DPROJECT_VERSION=<version> -DCONNECTOR=<the bundle's connector folder> -DLAUNCHER=<node>
#              -P write_info_plist.cmake
file(GLOB_RECURSE files RELATIVE ${CONNECTOR} LIST_DIRECTORIES false ${CONNECTOR}/*)
if(NOT files)
  message(FATAL_ERROR "the bundle holds no connector in ${CONNECTOR}")
endif()
list(SORT files)
set(manifest "launcher ${LAUNCHER}\n")
foreach(file IN LISTS files)
  file(SHA256 ${CONNECTOR}/${file} digest)
  string(APPEND manifest "${digest} ${file}\n")
endforeach()
string(SHA256 digest "${manifest}")
string(SUBSTRING ${digest} 0 16 digest)
set(ZORVA_CONNECTOR_BUILD "${PROJECT_VERSION}+${digest}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
