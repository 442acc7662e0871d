# Install rules and the two release packages, made by CPack from them:
#
#   drennomar-panel_VERSION_amd64.deb   component "panel": the panel host, the
#                                       Linux module where the host finds it,
#                                       the man page, docs and examples
#   drennomar-VERSION-fs2004.zip        component "simulator": Gauges/Drennomar.gau
#                                       (the windows-x86 build, as it is), a
#                                       panel.cfg example and how to add the
#                                       gauges to an aircraft
#
#   cmake --workflow --preset package        (configure, build, package)
#   cmake --build --preset package --target package
#
# Each generator packs its own component (cmake/package/per_generator.cmake).

if(WIN32 OR NOT DRENNOMAR_BUILD_HOST)
  return()
endif()

option(DRENNOMAR_PACKAGE
       "Build the 32-bit Windows module with every build, for the simulator's package" OFF)

set(_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/drennomar-panel")
set(_package_build "${PROJECT_BINARY_DIR}/package-files")

# --- The panel host (.deb) -------------------------------------------------------
install(TARGETS drennomar-panel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT panel)
install(TARGETS drennomar_module LIBRARY DESTINATION "${DRENNOMAR_INSTALL_MODULE_DIR}"
        COMPONENT panel)

# The man page and the changelog go compressed, as Debian keeps them; -n
# leaves the time out, so the same sources give the same package.
find_program(DRENNOMAR_GZIP gzip)
configure_file(cmake/package/changelog.in "${_package_build}/changelog" @ONLY)
configure_file(docs/man/drennomar-panel.1.in "${_package_build}/drennomar-panel.1" @ONLY)
foreach(_pair "${_package_build}/drennomar-panel.1|drennomar-panel.1.gz"
              "${_package_build}/changelog|changelog.gz")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _from)
  list(GET _pair 1 _to)
  add_custom_command(OUTPUT "${_package_build}/${_to}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_package_build}"
    COMMAND "${DRENNOMAR_GZIP}" -9n -c "${_from}" > "${_package_build}/${_to}"
    DEPENDS "${_from}"
    COMMENT "Compressing ${_to}")
  list(APPEND _compressed "${_package_build}/${_to}")
endforeach()
add_custom_target(drennomar_package_files ALL DEPENDS ${_compressed})
install(FILES "${_package_build}/drennomar-panel.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT panel)
install(FILES "${_package_build}/changelog.gz" cmake/package/copyright
        DESTINATION "${_doc_dir}" COMPONENT panel)
install(FILES README.md DESTINATION "${_doc_dir}" COMPONENT panel)
install(DIRECTORY docs/ DESTINATION "${_doc_dir}/docs" COMPONENT panel
        PATTERN "man" EXCLUDE)
install(DIRECTORY examples/ DESTINATION "${_doc_dir}/examples" COMPONENT panel)

# --- Drennomar.gau for the simulator (.zip) --------------------------------------
# The file is the windows-x86 preset's build, packed as it is. A native build
# with tests builds it already (tests/pe32); DRENNOMAR_PACKAGE builds it
# here; otherwise build it first (cmake --build --preset windows-x86).
find_program(DRENNOMAR_MINGW_I686_CXX i686-w64-mingw32-g++-posix)
if(DRENNOMAR_MINGW_I686_CXX)
  if(DRENNOMAR_PACKAGE AND NOT TARGET drennomar_pe32_module)
    add_custom_target(drennomar_windows_x86_module ALL
      COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
              -P "${PROJECT_SOURCE_DIR}/tests/pe32/build_module.cmake"
      COMMENT "Building the 32-bit Windows module (preset windows-x86)"
      VERBATIM)
  endif()
  install(FILES "${DRENNOMAR_WINDOWS_X86_MODULE}" DESTINATION Gauges COMPONENT simulator)
  # Texts for Windows users, with Windows line ends.
  configure_file(cmake/package/README.txt.in "${_package_build}/Drennomar/README.txt"
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(examples/panel.cfg "${_package_build}/Drennomar/panel.cfg"
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${_package_build}/Drennomar/README.txt" "${_package_build}/Drennomar/panel.cfg"
          DESTINATION Drennomar COMPONENT simulator)
  set(_components panel simulator)
  set(_generators DEB ZIP)
else()
  message(STATUS "i686-w64-mingw32-g++-posix not found: no package for the simulator")
  set(_components panel)
  set(_generators DEB)
endif()

# The live page's plots come from node_modules/uplot (npm ci); a package made
# without them serves a page that says so.
if(DRENNOMAR_PACKAGE AND NOT EXISTS "${PROJECT_SOURCE_DIR}/node_modules/uplot/dist/uPlot.iife.min.js")
  message(WARNING "node_modules/uplot is missing: the package's live page goes without plots "
                  "(run npm ci --omit=dev first)")
endif()

# --- CPack ---------------------------------------------------------------------
set(CPACK_PACKAGE_NAME "drennomar")
set(CPACK_PACKAGE_VENDOR "Drennomar Panel Works")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lunar rover instrument panel gauges and their panel host")
set(CPACK_PACKAGE_CONTACT "Drennomar Panel Works <panel@drennomar.invalid>")
set(CPACK_GENERATOR ${_generators})
set(CPACK_COMPONENTS_ALL ${_components})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package/per_generator.cmake")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PANEL_PACKAGE_NAME "drennomar-panel")
set(CPACK_DEBIAN_PANEL_FILE_NAME "drennomar-panel_${PROJECT_VERSION}_amd64.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The text renderer asks fontconfig for these faces in place of the Windows
# ones the gauges name; the 32-bit Windows module runs in Unicorn, which the
# host opens only when it meets one.
set(CPACK_DEBIAN_PANEL_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PANEL_PACKAGE_RECOMMENDS "libunicorn2")
# The summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; cpack indents these
# lines and turns the empty one into the paragraph mark.
set(CPACK_COMPONENT_PANEL_DESCRIPTION
    "drennomar-panel loads the Drennomar gauge module (Drennomar.gau, installed
with it), supplies the panel services it calls, and places, updates, draws
and clicks its gauges: the rover's heading dial, speed dial, power and
temperature monitor, warning flag, switches and attitude indicator.

It reads the simulator's panel.cfg files, runs scripted drives that print
read-outs and write PNG pictures and an animated WebP, and serves the
panel live to a web browser on this machine.")

set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_SIMULATOR_FILE_NAME "drennomar-${PROJECT_VERSION}-fs2004")
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)

include(CPack)
