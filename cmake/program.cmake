# The shipped executable: the program on the terminal host.
add_executable(bexlor
  $<TARGET_OBJECTS:bexlor_program>
  $<TARGET_OBJECTS:bexlor_common>
  $<TARGET_OBJECTS:bexlor_terminal>)
target_link_libraries(bexlor PRIVATE PkgConfig::NCURSESW)
