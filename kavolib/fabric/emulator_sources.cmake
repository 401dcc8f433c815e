# The fabric-services emulator: a topology's fabrics answering the Linux backend's CT requests.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fabricemulator.h ${CMAKE_CURRENT_LIST_DIR}/fabricemulator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fabricemulator_model.h ${CMAKE_CURRENT_LIST_DIR}/fabricemulator_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fabricemulator_services.h
  ${CMAKE_CURRENT_LIST_DIR}/fabricemulator_ns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fabricemulator_fdmi.cpp
)
