# Fails when the program PROGRAM loads a GUI library of Qt: velmora-cli and the exporter it
# serves run on QCoreApplication, on hosts without a display or the GUI libraries.
# Usage: cmake -DPROGRAM=path -P linksnogui.cmake
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE needed ERROR_VARIABLE problem RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${problem}")
endif()
if(NOT needed MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd ${PROGRAM} does not list Qt at all:\n${needed}")
endif()
string(REGEX MATCHALL "libQt6(Gui|Widgets|Svg|OpenGL|XcbQpa)[^ \t\n]*" gui "${needed}")
if(gui)
  message(FATAL_ERROR "${PROGRAM} loads ${gui}")
endif()
