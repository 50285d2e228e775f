# Installing and packaging: `cmake --install` puts the programs a user runs in <prefix>/bin and
# the README, with the pages it links, in <prefix>/share/doc/crosswalk. The programs that only
# the tests and the maintainers run (crosswalk_held, crosswalk_flag_figures,
# crosswalk_repaint_figures, crosswalk_bench, crosswalk_frames_bench and
# the test executables) stay in the build folder. `cpack -G DEB` in the build folder makes the
# Debian package crosswalk_<version>_<architecture>.deb of the same files; its dependencies are
# the Debian packages of the libraries the programs link, as dpkg-shlibdeps finds them.

include(GNUInstallDirs)

foreach(program crosswalk crosswalk_generate crosswalk_report crosswalk_review crosswalk_calibrate
                crosswalk_survey crosswalk_frames)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME crosswalk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "crosswalk maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch inspection of painted pedestrian crossings")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "crosswalk locates the zebra crossing in each road photo of a folder, counts its stripes\n"
       "and estimates how much of its paint has worn away, with one results line per photo.\n"
       "Companion programs generate sample surveys, make a review page, calibrate the settings\n"
       "and run a survey on a Slurm cluster.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
