# Fails the build when the settings stretch of the built program file is
# not at file offset 4416 (record 8, record offset 320): its length byte 15
# followed by the marker "Data goes here:".
# Usage: cmake -DPROGRAM=<file> -P check-settings.cmake
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "check-settings: no program file ${PROGRAM}")
endif()
file(READ "${PROGRAM}" found OFFSET 4416 LIMIT 16 HEX)
string(HEX "Data goes here:" marker)
set(expected "0f${marker}")
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "check-settings: ${PROGRAM} holds ${found} at offset 4416, "
    "not the settings marker ${expected}; the link did not place .bexlor_settings at 4096")
endif()
