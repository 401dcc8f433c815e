# Warnings, sanitizers and test-build checks shared by every target.

option(VELMORA_BUILD_TESTS "Build the tests" ON)
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan + UBSan) or 'thread' (TSan)")
set_property(CACHE VELMORA_SANITIZE PROPERTY STRINGS "" address thread)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                    -Wcast-align -Woverloaded-virtual -Wformat=2)
option(VELMORA_WERROR "Treat warnings as errors" OFF)
if(VELMORA_WERROR)
  add_compile_options(-Werror)
endif()

if(VELMORA_BUILD_TESTS)
  # Catch out-of-range container use and Q_ASSERTs in every test build.
  add_compile_definitions(_GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
endif()

if(VELMORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELMORA_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The fuzz build: libFuzzer targets for the parsers of outside data (fuzz/), with AddressSanitizer
# and UndefinedBehaviorSanitizer, where any report aborts the run. Our code gets the coverage
# instrumentation; only the fuzz executables link libFuzzer's main (-fsanitize=fuzzer).
option(VELMORA_BUILD_FUZZ "Build only the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(VELMORA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_BUILD_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT VELMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VELMORA_BUILD_FUZZ brings its own sanitizers; leave VELMORA_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(_GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
  # The fuzz build runs the fuzz targets, not the tests.
  set(VELMORA_BUILD_TESTS OFF)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
  if(PROJECT_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "Version part ${part} (${PROJECT_VERSION_${part}}) does not fit in 16 bits")
  endif()
endforeach()
