# Tests of the FC-GS codec: frames written out by hand, and Wireshark's reading of ours.
kavo_add_test(tst_fcgs_codec ${CMAKE_CURRENT_LIST_DIR}/tst_fcgs_codec.cpp)
kavo_add_test(tst_fcgs_fdmicodes ${CMAKE_CURRENT_LIST_DIR}/tst_fcgs_fdmicodes.cpp)
kavo_add_test(tst_fcgs_tshark ${CMAKE_CURRENT_LIST_DIR}/tst_fcgs_tshark.cpp ${CMAKE_CURRENT_LIST_DIR}/fc2pcapwriter.h)
