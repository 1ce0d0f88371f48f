# What `cmake --install` puts beside the two programs (each program's
# folder installs the program itself; src/ui also the .desktop file, the icon
# and the MIME type; docs/manual the manual with its screenshots), and the
# Debian package CPack builds:
#
#   cmake --install build/default --prefix /tmp/sonorix
#   (cd build/default && cpack -G DEB)     # build/default/sonorix_0.1.0_amd64.deb

# Data the programs read: found relative to their folder (app/install_paths.h).
install(FILES ${PROJECT_SOURCE_DIR}/data/PatchNames_XG.txt DESTINATION ${SONORIX_INSTALL_DATADIR})

# Documentation: the command-line reference and the demo module.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/cli.md
        DESTINATION ${SONORIX_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo.srx DESTINATION ${SONORIX_INSTALL_DOCDIR}/examples)

# Manual pages, compressed as Debian keeps them.
find_program(SONORIX_GZIP gzip REQUIRED)
set(sx_man_pages "")
foreach(page sonorix.1 sonorix-cli.1)
  set(packed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${SONORIX_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${packed}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
    VERBATIM)
  list(APPEND sx_man_pages ${packed})
endforeach()
add_custom_target(sonorix_man_pages ALL DEPENDS ${sx_man_pages})
install(FILES ${sx_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completion, loaded by bash-completion when sonorix-cli is typed.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sonorix-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sonorix-cli)

# The Debian package: its runtime dependencies come from the libraries the
# programs link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME sonorix)
set(CPACK_PACKAGE_VENDOR "The Sonorix developers")
set(CPACK_PACKAGE_CONTACT "The Sonorix developers <sonorix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music module editor and player of the tracker kind")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonorix composes songs as blocks of note and command cells, ordered by\n"
    "sequences, played by sampled, synthetic, hybrid and MIDI instruments\n"
    "through its own mixer. It loads and saves its own module format, imports\n"
    "MOD, S3M, XM and IT, reads and writes samples and renders songs.\n"
    "sonorix is the desktop program, sonorix-cli the command-line tool.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
