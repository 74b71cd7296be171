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

# What is installed beside the program: the manual page compressed as
# Debian installs manual pages, and a sample unpacked afresh from the tree
# (build/sample/floppy.img is the one `make run` changes).
# The page from the tree takes the version of the build.
set(manual_source ${CMAKE_BINARY_DIR}/install/bexlor.1)
configure_file(${CMAKE_SOURCE_DIR}/doc/bexlor.1 ${manual_source} @ONLY)
set(manual_page ${CMAKE_BINARY_DIR}/install/bexlor.1.gz)
set(installed_sample ${CMAKE_BINARY_DIR}/install/floppy.img)
add_custom_command(OUTPUT ${manual_page}
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh ${manual_source} ${manual_page}
  DEPENDS ${manual_source}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_command(OUTPUT ${installed_sample}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/install
  COMMAND sh -c "gzip -dc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh ${sample_source} ${installed_sample}
  DEPENDS ${sample_source}
  COMMENT "Unpacking the sample floppy image to install"
  VERBATIM)
add_custom_target(install_files ALL DEPENDS ${manual_page} ${installed_sample})

install(TARGETS bexlor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${installed_sample} DESTINATION ${CMAKE_INSTALL_DATADIR}/bexlor)

# The Debian package installs where the build was configured to install
# (`make deb` configures for /usr), so that the packaged program finds
# itself installed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bexlor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Bexlor developers <bexlor@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "full-screen viewer and editor of the 512-byte sectors of files and disks")
set(CPACK_PACKAGE_DESCRIPTION "Bexlor shows a file, a disk image or a block device one 512-byte sector
at a time, as hexadecimal digits beside the same bytes as characters, on a
text terminal. It pages and seeks by sector or byte offset, finds byte
sequences and texts, edits a sector and writes it back (read back and
compared), and saves the sectors of a failing disk into a recovery file.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries (ncursesw among them) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
