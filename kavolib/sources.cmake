# The library's entry points and the choice of backend at the top; each room lists its own files.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/backend.h
  ${CMAKE_CURRENT_LIST_DIR}/backendfactory.h ${CMAKE_CURRENT_LIST_DIR}/backendfactory.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/common/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sim/loader_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sim/san_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/linux/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/linux/bsg_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fabric/fcgs_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fabric/emulator_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fabric/remote_sources.cmake)
