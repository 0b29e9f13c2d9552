# Install rules (cmake --install) and the Debian package (cpack -G DEB).
# Included from the top CMakeLists.txt.

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Man pages and the changelog go in gzip-compressed, without a time stamp
# (-n) so the package is the same on every build.
set(TESSELLO_GZIPPED)
function(tessello_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
  set(TESSELLO_GZIPPED ${TESSELLO_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

set(TESSELLO_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${TESSELLO_PACKAGING_DIR})
tessello_gzip(${CMAKE_SOURCE_DIR}/docs/man/tessello-cli.1 ${TESSELLO_PACKAGING_DIR}/tessello-cli.1.gz)
tessello_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${TESSELLO_PACKAGING_DIR}/changelog.gz)
if(TARGET tessello)
  tessello_gzip(${CMAKE_SOURCE_DIR}/docs/man/tessello.1 ${TESSELLO_PACKAGING_DIR}/tessello.1.gz)
endif()
add_custom_target(tessello_compressed_docs ALL DEPENDS ${TESSELLO_GZIPPED})

install(TARGETS tessello-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TESSELLO_PACKAGING_DIR}/tessello-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/bash-completion/tessello-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES data/${TESSELLO_APP_ID}.mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${TESSELLO_APP_ID}.xml)
install(FILES packaging/copyright ${TESSELLO_PACKAGING_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tessello)

if(TARGET tessello)
  install(TARGETS tessello RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TESSELLO_PACKAGING_DIR}/tessello.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # HelpFilePath() looks for it in ../share/tessello beside the executable.
  install(FILES docs/tessello-help.html DESTINATION ${CMAKE_INSTALL_DATADIR}/tessello)
  install(FILES docs/screenshots/piece.png docs/screenshots/options.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tessello/screenshots)
  install(FILES data/${TESSELLO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/${TESSELLO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES data/icons/${TESSELLO_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES data/icons/${size}/${TESSELLO_APP_ID}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# ---- cpack -G DEB -------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessello)
set(CPACK_PACKAGE_VENDOR "tessello")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL https://tessello.org)
set(CPACK_PACKAGE_CONTACT "tessello maintainers <maintainers@tessello.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compose music by algorithm into MIDI files")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/strip-notes.cmake)
# Not the builder's umask: the usual modes whatever it was.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "timgm6mb-soundfont | fluid-soundfont-gm | sf3-soundfont-gm | sf2-soundfont-gm")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
