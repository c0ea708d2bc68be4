# The installed layout and the Debian package (./run package).
#
#   bin/kestrova, bin/kestrova-batch
#   share/kestrova/{ini,fonts,demo}        the bundled resources; an installed
#                                          program seeds its ini/ from here and
#                                          keeps its data in the user's folder
#   share/applications/kestrova.desktop    menu entry, opens score files
#   share/icons/hicolor/*/apps/kestrova.*  the icon, drawn once as SVG
#   share/man/man1/*.1.gz                  manual pages
#   share/doc/kestrova/                    copyright and changelog
include(GNUInstallDirs)

install(TARGETS kestrova kestrova-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(kestrova_share ${CMAKE_INSTALL_DATADIR}/kestrova)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ini ${CMAKE_SOURCE_DIR}/resources/fonts
        DESTINATION ${kestrova_share})
# The demo year only: the scripts that made it belong to the source tree.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/demo/2025 DESTINATION ${kestrova_share}/demo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/kestrova.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The PNG sizes are rendered from the one drawing at build time, so the two
# can never disagree.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(icon_svg ${CMAKE_SOURCE_DIR}/resources/icons/kestrova.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(packaged_files)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kestrova.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND packaged_files ${png})
endforeach()

# Manual pages and the changelog go compressed, without a time stamp (-n) so
# that the package is the same from one build to the next.
function(kestrova_gzip source destination)
  get_filename_component(name ${source} NAME)
  set(gz ${CMAKE_BINARY_DIR}/packaging/${destination}/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/${destination}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${gz}
    DEPENDS ${source})
  install(FILES ${gz} DESTINATION ${destination})
  set(packaged_files ${packaged_files} ${gz} PARENT_SCOPE)
endfunction()
kestrova_gzip(${CMAKE_SOURCE_DIR}/resources/man/kestrova.1 ${CMAKE_INSTALL_MANDIR}/man1)
kestrova_gzip(${CMAKE_SOURCE_DIR}/resources/man/kestrova-batch.1 ${CMAKE_INSTALL_MANDIR}/man1)
kestrova_gzip(${CMAKE_SOURCE_DIR}/resources/man/ko/kestrova.1 ${CMAKE_INSTALL_MANDIR}/ko/man1)
kestrova_gzip(${CMAKE_SOURCE_DIR}/resources/man/ko/kestrova-batch.1 ${CMAKE_INSTALL_MANDIR}/ko/man1)
# Debian reads the changelog of a package as changelog.gz (a native package
# has no changelog.Debian.gz); its version is the project's.
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# (The package's name, not the project's: CMAKE_INSTALL_DOCDIR would be
# share/doc/Kestrova, where Debian looks for nothing.)
set(kestrova_doc ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
kestrova_gzip(${CMAKE_BINARY_DIR}/packaging/changelog ${kestrova_doc})
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright DESTINATION ${kestrova_doc})
# The demo and sample CSV files are in the Korean code page on purpose: it is
# the program's file format (lintian would have them in UTF-8).
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kestrova)
add_custom_target(kestrova_package_files ALL DEPENDS ${packaged_files})

# --- the Debian package -----------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Kestrova developers <dev@kestrova.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firefighter recruitment examination: screening and scores")
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrova is a desktop program, with a Korean user interface, for the office
that runs a firefighter recruitment examination: document screening of the
applicants and score processing (score files, adjusted scores, final scores,
ranking, pass/fail by quota, pass lists). kestrova-batch does the score work
and the form printing without windows, for scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The forms and the windows are set in Nanum fonts (resources/fonts maps the
# Korean Windows font names onto them); Qt's own dialogs speak Korean with its
# translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Packaging installs what the build made; it never builds the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
