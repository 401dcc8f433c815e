# Tests of the Linux backend, on synthetic sysfs trees and a SCSI transport the tests answer.
kavo_add_test(tst_linux_codes ${CMAKE_CURRENT_LIST_DIR}/tst_linux_codes.cpp)
kavo_add_test(tst_linux_backend ${CMAKE_CURRENT_LIST_DIR}/tst_linux_backend.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
kavo_add_test(tst_linux_scsi ${CMAKE_CURRENT_LIST_DIR}/tst_linux_scsi.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
kavo_add_test(tst_linux_choice ${CMAKE_CURRENT_LIST_DIR}/tst_linux_choice.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
target_link_libraries(tst_linux_choice PRIVATE kavoapi)
target_compile_definitions(tst_linux_choice PRIVATE KAVO_TEST_TOPOLOGY_DIR="${CMAKE_CURRENT_LIST_DIR}/topologies")

# Fabric notification counters and path states.
kavo_add_test(tst_linux_fpin ${CMAKE_CURRENT_LIST_DIR}/tst_linux_fpin.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
target_compile_definitions(tst_linux_fpin PRIVATE KAVO_TEST_SYSFS_CAPTURES="${PROJECT_SOURCE_DIR}/tests/data/sysfs")
# The FC transport's event messages and the queue they go into.
kavo_add_test(tst_fcevents ${CMAKE_CURRENT_LIST_DIR}/tst_fcevents.cpp)
