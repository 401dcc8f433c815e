# The Linux backend: the host's own FC adapters through sysfs and SG_IO.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sysfsio.h ${CMAKE_CURRENT_LIST_DIR}/sysfsio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysfslayout.h
  ${CMAKE_CURRENT_LIST_DIR}/sysfsformats.h ${CMAKE_CURRENT_LIST_DIR}/sysfsformats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fccodes.h ${CMAKE_CURRENT_LIST_DIR}/fccodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localports.h ${CMAKE_CURRENT_LIST_DIR}/localports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remoteports.h ${CMAKE_CURRENT_LIST_DIR}/remoteports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scsitransport.h
  ${CMAKE_CURRENT_LIST_DIR}/sgiotransport.h ${CMAKE_CURRENT_LIST_DIR}/sgiotransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scsicommands.h ${CMAKE_CURRENT_LIST_DIR}/scsicommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linuxlists.h ${CMAKE_CURRENT_LIST_DIR}/linuxlists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linuxbackend.h ${CMAKE_CURRENT_LIST_DIR}/linuxbackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linuxbackend_scsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fpinfiles.h ${CMAKE_CURRENT_LIST_DIR}/fpinfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linuxbackend_paths.cpp
)
# Its FC events: the parser of the transport's messages and the netlink socket's thread.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fcevents.h ${CMAKE_CURRENT_LIST_DIR}/fcevents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fceventsocket.h ${CMAKE_CURRENT_LIST_DIR}/fceventsocket.cpp
)
