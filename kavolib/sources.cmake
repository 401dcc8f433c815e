target_sources(kavosim PRIVATE topology.h)
include(${CMAKE_CURRENT_LIST_DIR}/loader_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/san_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/linux_sources.cmake)
