# Read by cpack once per generator: the .deb carries the panel host, the
# .zip Drennomar.gau for the simulator, and neither the other's files.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL panel)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL simulator)
endif()
