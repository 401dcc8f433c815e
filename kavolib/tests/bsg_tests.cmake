# CT requests through the FC transport's bsg nodes, against nodes the test answers.
kavo_add_test(tst_linux_bsg ${CMAKE_CURRENT_LIST_DIR}/tst_linux_bsg.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
