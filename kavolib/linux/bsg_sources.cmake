# CT requests to the fabric's services through the FC transport's bsg nodes.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fcbsg.h
  ${CMAKE_CURRENT_LIST_DIR}/bsgcttransport.h ${CMAKE_CURRENT_LIST_DIR}/bsgcttransport.cpp
)
