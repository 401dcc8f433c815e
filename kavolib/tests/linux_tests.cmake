# Tests of the Linux backend, on synthetic sysfs trees and a SCSI transport the tests answer.
kavo_add_test(tst_linux_codes ${CMAKE_CURRENT_LIST_DIR}/tst_linux_codes.cpp)
kavo_add_test(tst_linux_backend ${CMAKE_CURRENT_LIST_DIR}/tst_linux_backend.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
kavo_add_test(tst_linux_scsi ${CMAKE_CURRENT_LIST_DIR}/tst_linux_scsi.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
