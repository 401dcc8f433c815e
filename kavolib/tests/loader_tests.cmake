# Tests of the topology loader.
kavo_add_test(tst_topologyloader ${CMAKE_CURRENT_LIST_DIR}/tst_topologyloader.cpp)
target_compile_definitions(tst_topologyloader PRIVATE
  KAVO_TOPOLOGY_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/topologies"
  KAVO_TOPOLOGY_DOC="${PROJECT_SOURCE_DIR}/docs/topology.md")
kavo_add_test(tst_topologystream ${CMAKE_CURRENT_LIST_DIR}/tst_topologystream.cpp)
target_compile_definitions(tst_topologystream PRIVATE KAVO_TOPOLOGY_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/topologies")

# The demo SAN must be inside libkavoapi.so itself: this test links no part of the library and
# finds the resource only once it has loaded the shared library.
add_executable(tst_topologydemoinlibrary ${CMAKE_CURRENT_LIST_DIR}/tst_topologydemoinlibrary.cpp)
target_link_libraries(tst_topologydemoinlibrary PRIVATE Qt6::Core Qt6::Test ${CMAKE_DL_LIBS})
target_compile_definitions(tst_topologydemoinlibrary PRIVATE KAVOAPI_LIBRARY="$<TARGET_FILE:kavoapi>")
add_dependencies(tst_topologydemoinlibrary kavoapi)
add_test(NAME tst_topologydemoinlibrary COMMAND tst_topologydemoinlibrary)
set_tests_properties(tst_topologydemoinlibrary PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_FORCE_STDERR_LOGGING=1")
