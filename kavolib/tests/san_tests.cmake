# Tests of the simulated SAN and of the C interface.
kavo_add_test(tst_kavo_attributelist ${CMAKE_CURRENT_LIST_DIR}/tst_kavo_attributelist.cpp)
kavo_add_test(tst_firmware_image ${CMAKE_CURRENT_LIST_DIR}/tst_firmware_image.cpp
              ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
kavo_add_test(tst_san_enumeration ${CMAKE_CURRENT_LIST_DIR}/tst_san_enumeration.cpp
              ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
kavo_add_test(tst_san_lists ${CMAKE_CURRENT_LIST_DIR}/tst_san_lists.cpp ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
kavo_add_test(tst_san_scsi ${CMAKE_CURRENT_LIST_DIR}/tst_san_scsi.cpp ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
kavo_add_test(tst_san_faults ${CMAKE_CURRENT_LIST_DIR}/tst_san_faults.cpp ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)

kavo_add_test(tst_san_firmware ${CMAKE_CURRENT_LIST_DIR}/tst_san_firmware.cpp
              ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
add_dependencies(tst_san_firmware kavo_firmware_samples)
target_compile_definitions(tst_san_firmware PRIVATE KAVO_FIRMWARE_SAMPLE_DIR="${KAVO_FIRMWARE_SAMPLE_DIR}")

kavo_add_test(tst_kavoapi ${CMAKE_CURRENT_LIST_DIR}/tst_kavoapi.cpp)
target_link_libraries(tst_kavoapi PRIVATE kavoapi)
add_dependencies(tst_kavoapi kavo_firmware_samples)
target_compile_definitions(tst_kavoapi PRIVATE KAVO_FIRMWARE_SAMPLE_DIR="${KAVO_FIRMWARE_SAMPLE_DIR}"
                                               KAVO_TEST_TOPOLOGY_DIR="${CMAKE_CURRENT_LIST_DIR}/topologies")

kavo_add_test(tst_san_paths ${CMAKE_CURRENT_LIST_DIR}/tst_san_paths.cpp ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
# The simulated SAN's FC events and the topology's events section.
kavo_add_test(tst_san_events ${CMAKE_CURRENT_LIST_DIR}/tst_san_events.cpp ${CMAKE_CURRENT_LIST_DIR}/santestutil.h)
