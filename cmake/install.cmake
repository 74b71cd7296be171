# Installing and packaging: the program, its manual page and the sample
# floppy image (`make install`, `make deb`).
#
# The program learns the bin folder of the install it is configured for:
# run from there it is an installed program, which keeps its settings in
# the user's settings file and never rewrites itself. Only main.cpp sees
# the folder, so a new PREFIX rebuilds that one file.
include(GNUInstallDirs)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/terminal/main.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS BEXLOR_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")
