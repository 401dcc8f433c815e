# The FC Generic Services codec: CT_IU, the name server's and FDMI's payloads.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fcgs/wirebytes.h
  ${CMAKE_CURRENT_LIST_DIR}/fcgs/ctiu.h ${CMAKE_CURRENT_LIST_DIR}/fcgs/ctiu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fcgs/nameserver.h ${CMAKE_CURRENT_LIST_DIR}/fcgs/nameserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fcgs/fdmi.h ${CMAKE_CURRENT_LIST_DIR}/fcgs/fdmi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fcgs/fdmicodes.h ${CMAKE_CURRENT_LIST_DIR}/fcgs/fdmicodes.cpp
)
