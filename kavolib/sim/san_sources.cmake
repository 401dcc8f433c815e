# The simulated SAN: its state, faults and clock.
target_sources(kavosim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/simulatedsan.h ${CMAKE_CURRENT_LIST_DIR}/simulatedsan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/san_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/san_scsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/san_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/san_maintenance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sanindex.h ${CMAKE_CURRENT_LIST_DIR}/sanindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faultplan.h ${CMAKE_CURRENT_LIST_DIR}/faultplan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/releasablewait.h ${CMAKE_CURRENT_LIST_DIR}/releasablewait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simclock.h ${CMAKE_CURRENT_LIST_DIR}/simclock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simevents.h ${CMAKE_CURRENT_LIST_DIR}/simevents.cpp
)

# Sample images for the demo SAN's models, good and bad, generated at build time
# (docs/firmware-image.md lists them).
set(KAVO_FIRMWARE_SAMPLE_DIR ${CMAKE_BINARY_DIR}/firmware-samples)
set(kavo_firmware_samples "")
# kavo_make_firmware_image(DIR FILE LIST kavo-mkfw arguments...): DIR/FILE made by kavo-mkfw at
# build time and appended to the list named LIST in the caller's scope. The fuzz seeds use it too.
function(kavo_make_firmware_image directory file list)
  set(output ${directory}/${file})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND kavo-mkfw ${output} ${ARGN}
    DEPENDS kavo-mkfw
    COMMENT "Generating firmware image ${file}"
    VERBATIM)
  set(${list} ${${list}} ${output} PARENT_SCOPE)
endfunction()
macro(kavo_firmware_sample file)
  kavo_make_firmware_image(${KAVO_FIRMWARE_SAMPLE_DIR} ${file} kavo_firmware_samples ${ARGN})
endmacro()

# Good images for the demo SAN's models (adapterTypes of demosan.json), 48,000 to 160,000 bytes.
kavo_firmware_sample(kv2160-2.20A1.awc --version 2.20A1 --model KV-2160 --model KV-2162D --payload-size 47744 --seed 11)
kavo_firmware_sample(kv1050-1.92A3.bwc --version 1.92A3 --model KV-1050 --payload-size 63744 --seed 12)
kavo_firmware_sample(kv2162d-2.20A1.dwc --version 2.20A1 --model KV-2162D --payload-size 95744 --seed 13)
kavo_firmware_sample(kv2160-2.10A9.prg --version 2.10A9 --model KV-2160 --payload-size 127744 --seed 14)
kavo_firmware_sample(kv-all-2.20A1.all --version 2.20A1 --model KV-1050 --model KV-2160 --model KV-2162D
                     --payload-size 159744 --seed 15)
# Bad ones, one per check.
kavo_firmware_sample(bad-model.awc --version 2.20A1 --model KV-9999 --payload-size 47744 --seed 91)
kavo_firmware_sample(bad-checksum.awc --version 2.20A1 --model KV-2160 --payload-size 47744 --seed 92 --corrupt-checksum)
kavo_firmware_sample(truncated.awc --version 2.20A1 --model KV-2160 --payload-size 47744 --seed 93 --truncate 1000)
kavo_firmware_sample(bad-base.awc --version 2.20A1 --model KV-2160 --payload-size 47744 --seed 94 --base 0x00100800)
kavo_firmware_sample(too-long.awc --version 2.20A1 --model KV-2160 --payload-size 47744 --seed 95 --extra 16)
add_custom_target(kavo_firmware_samples ALL DEPENDS ${kavo_firmware_samples})
