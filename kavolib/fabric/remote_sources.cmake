# Remote discovery: the fabric's FDMI asked once per pass, its name server per local port.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/localportid.h ${CMAKE_CURRENT_LIST_DIR}/cttransport.h
  ${CMAKE_CURRENT_LIST_DIR}/fabricdirectory.h ${CMAKE_CURRENT_LIST_DIR}/fabricdirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/requestslots.h ${CMAKE_CURRENT_LIST_DIR}/requestslots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remotelists.h ${CMAKE_CURRENT_LIST_DIR}/remotelists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fabricsnapshots.h ${CMAKE_CURRENT_LIST_DIR}/fabricsnapshots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nameserverview.h ${CMAKE_CURRENT_LIST_DIR}/nameserverview.cpp
)
