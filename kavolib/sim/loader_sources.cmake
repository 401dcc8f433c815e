# The topology loader and the built-in demo SAN.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/topology.h
  ${CMAKE_CURRENT_LIST_DIR}/topologyloader.h
  ${CMAKE_CURRENT_LIST_DIR}/topologyloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderjson.h
  ${CMAKE_CURRENT_LIST_DIR}/loaderjson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadersource.h
  ${CMAKE_CURRENT_LIST_DIR}/loadersource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderstream.h
  ${CMAKE_CURRENT_LIST_DIR}/loaderstream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadernumbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderwwn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderparts.h
  ${CMAKE_CURRENT_LIST_DIR}/loadertargets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderhosts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderadapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderstatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadermappings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderfaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderzones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaderevents.cpp)

# kavosim is static: Qt compiles the resource into an object library that travels with it into
# every binary linking kavosim, libkavoapi.so included, and registers it when that binary loads.
qt_add_resources(kavosim kavo_demosan
  PREFIX /kavo
  BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/demosan.json)

# RapidJSON 1.1.0, Debian 12's, adds to the pointer of its parse stack while it is still null, at
# the first push of every parse (fixed upstream after that release). The code compiled from it
# does what is meant, but UBSan's pointer-overflow check stops there: the one file that includes
# the parser is built without that check.
if(VELMORA_SANITIZE STREQUAL "address" OR VELMORA_BUILD_FUZZ)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/loaderstream.cpp PROPERTIES
                              COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
endif()
