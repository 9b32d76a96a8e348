# What `cmake --install` puts under the prefix, and the Debian package (`make package`).
include(GNUInstallDirs)

set(VRK_APP_ID io.github.vrktool.VRKTool)
set(VRK_DIST ${PROJECT_SOURCE_DIR}/dist)
set(VRK_DIST_OUT ${CMAKE_BINARY_DIR}/dist)

install(TARGETS VRK_Tool vrk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VRK_DIST}/${VRK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VRK_DIST}/${VRK_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${VRK_DIST}/${VRK_APP_ID}.metainfo.xml ${VRK_DIST_OUT}/${VRK_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${VRK_DIST_OUT}/${VRK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vrk-tool)

# Made at build time (target dist_files, part of the default build but not of `make run`): the
# icon's PNG sizes rendered from the SVG, and the man pages compressed as Debian keeps them.
set(dist_outputs)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 48 256)
    set(png ${VRK_DIST_OUT}/icons/${size}/${VRK_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VRK_DIST_OUT}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VRK_DIST}/${VRK_APP_ID}.svg
      DEPENDS ${VRK_DIST}/${VRK_APP_ID}.svg
      COMMENT "Rendering the ${size} px icon")
    list(APPEND dist_outputs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: the installed icon has "
                  "its SVG only, no 48 and 256 px PNGs. scripts/setup-deps.sh installs it.")
endif()
foreach(page vrk.1 VRK_Tool.1)
  set(gz ${VRK_DIST_OUT}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VRK_DIST_OUT}/man
    COMMAND gzip -9n -c ${VRK_DIST}/man/${page} > ${gz}
    DEPENDS ${VRK_DIST}/man/${page}
    COMMENT "Compressing the man page ${page}")
  list(APPEND dist_outputs ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(dist_files ALL DEPENDS ${dist_outputs})

# The Debian package: dependencies from the binaries (dpkg-shlibdeps), file name
# vrk-tool_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vrk-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VRK Tool developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "estimate chess engines' Elo from VRK test-suite results")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "VRK Tool imports the result files of test-suite tournaments into one engine\n"
    "table, estimates every engine's Elo from known ratings by least squares,\n"
    "writes HTML reports with letter grades and splits EPD files by the piece\n"
    "that plays the best move. It has a window (VRK_Tool) and a command (vrk)\n"
    "for scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `vrk run` and "Run Suites..." play UCI engines; Debian packages these.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "stockfish, ethereal-chess, toga2, glaurung, gnuchess")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
