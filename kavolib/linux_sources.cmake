# The Linux backend: the host's own FC adapters through sysfs and SG_IO.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/linux/sysfsio.h ${CMAKE_CURRENT_LIST_DIR}/linux/sysfsio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/sysfslayout.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/sysfsformats.h ${CMAKE_CURRENT_LIST_DIR}/linux/sysfsformats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/fccodes.h ${CMAKE_CURRENT_LIST_DIR}/linux/fccodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/identitytexts.h ${CMAKE_CURRENT_LIST_DIR}/linux/identitytexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/localports.h ${CMAKE_CURRENT_LIST_DIR}/linux/localports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/remoteports.h ${CMAKE_CURRENT_LIST_DIR}/linux/remoteports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/scsitransport.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/sgiotransport.h ${CMAKE_CURRENT_LIST_DIR}/linux/sgiotransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/scsicommands.h ${CMAKE_CURRENT_LIST_DIR}/linux/scsicommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/linuxlists.h ${CMAKE_CURRENT_LIST_DIR}/linux/linuxlists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/linuxbackend.h ${CMAKE_CURRENT_LIST_DIR}/linux/linuxbackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/linuxbackend_scsi.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/linux/emulator_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/linux/bsg_sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/linux/remote_sources.cmake)
