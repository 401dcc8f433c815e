# Tests of the fabric-services emulator, asked through the FC-GS codec as a client asks, and of
# KAVO_FABRIC_TOPOLOGY, which puts it behind the Linux backend.
kavo_add_test(tst_fabric_emulator ${CMAKE_CURRENT_LIST_DIR}/tst_fabric_emulator.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tst_fabric_emulator_fixture.h
              ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.h ${CMAKE_CURRENT_LIST_DIR}/tst_linux_sysfstree.cpp)
