# The shipped executable: the program on the terminal host.
add_executable(bexlor
  $<TARGET_OBJECTS:bexlor_program>
  $<TARGET_OBJECTS:bexlor_common>
  $<TARGET_OBJECTS:bexlor_terminal>
  $<TARGET_OBJECTS:bexlor_terminal_main>)
target_link_libraries(bexlor PRIVATE PkgConfig::NCURSESW bexlor_tsk)

# The settings record sits at file offset 4096 of the program file, where
# the customization screen rewrites it; the link script pins it there and
# the check after the link proves it.
set(settings_script ${CMAKE_SOURCE_DIR}/cmake/settings.ld)
target_link_options(bexlor PRIVATE "LINKER:-T,${settings_script}")
set_property(TARGET bexlor APPEND PROPERTY LINK_DEPENDS ${settings_script})
add_custom_command(TARGET bexlor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:bexlor> -P ${CMAKE_SOURCE_DIR}/cmake/check-settings.cmake
  COMMENT "Checking the settings record of bexlor"
  VERBATIM)

# The bundled sample: a 1.44 MB FAT12 floppy image that `make run` opens as
# drive A:. It is kept compressed in the tree and unpacked into the build
# directory, where the program may change it freely.
set(sample_source ${CMAKE_SOURCE_DIR}/tests/data/sample-floppy.img.gz)
set(sample_image ${CMAKE_BINARY_DIR}/sample/floppy.img)
add_custom_command(OUTPUT ${sample_image}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/sample
  COMMAND sh -c "gzip -dc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh ${sample_source} ${sample_image}
  DEPENDS ${sample_source}
  COMMENT "Unpacking the sample floppy image"
  VERBATIM)
add_custom_target(sample ALL DEPENDS ${sample_image})
