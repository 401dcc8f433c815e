# Helpers more than one room uses: attribute lists, UTF-8 texts, the SCSI
# layouts, WWN numbers, drivers' identity texts, bounded file reads and the firmware image format.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attributelistwriter.h ${CMAKE_CURRENT_LIST_DIR}/attributelistwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8text.h
  ${CMAKE_CURRENT_LIST_DIR}/scsilayout.h ${CMAKE_CURRENT_LIST_DIR}/scsilayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wwnnumbers.h ${CMAKE_CURRENT_LIST_DIR}/wwnnumbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identitytexts.h ${CMAKE_CURRENT_LIST_DIR}/identitytexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firmwareimage.h ${CMAKE_CURRENT_LIST_DIR}/firmwareimage.cpp
)
# The queue between an FC event source and its readers.
target_sources(kavosim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fceventqueue.h ${CMAKE_CURRENT_LIST_DIR}/fceventqueue.cpp)

# Guarded opens of outside files and device nodes: plain C++, shared by the library, the
# program and the image generator, so every reader refuses a FIFO or a device the same way.
add_library(velmora_regularfile STATIC ${CMAKE_CURRENT_LIST_DIR}/regularfile.h ${CMAKE_CURRENT_LIST_DIR}/regularfile.cpp)
set_target_properties(velmora_regularfile PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                     CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(velmora_regularfile INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kavosim PUBLIC velmora_regularfile)

# The firmware image generator: plain C++, it shares only the image format with the library.
add_executable(kavo-mkfw ${CMAKE_CURRENT_SOURCE_DIR}/tools/kavo-mkfw.cpp ${CMAKE_CURRENT_LIST_DIR}/firmwareimage.cpp)
target_include_directories(kavo-mkfw PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kavo-mkfw PRIVATE velmora_mgmtlib_headers velmora_regularfile)
