# Remote discovery of the Linux backend: a scripted fabric and the fabric-services emulator.
kavo_add_test(tst_linux_remote ${CMAKE_CURRENT_LIST_DIR}/tst_linux_remote.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
