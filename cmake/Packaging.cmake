# Installation: libraries, headers, the CMake package (RDMUtils::RDMUtils and
# RDMUtils::RQ0BASE) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(RDMUTILS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/RDMUtils)

install(TARGETS RQ0BASE RDMUtils EXPORT RDMUtilsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT RDMUtilsTargets NAMESPACE RDMUtils:: DESTINATION ${RDMUTILS_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/RDMUtilsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfig.cmake
  INSTALL_DESTINATION ${RDMUTILS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfigVersion.cmake
  DESTINATION ${RDMUTILS_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so that it stays right
# wherever `cmake --install --prefix` puts the files.
file(RELATIVE_PATH RDMUTILS_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" RDMUTILS_PC_TO_PREFIX ${RDMUTILS_PC_TO_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/rdmutils.pc.in ${CMAKE_CURRENT_BINARY_DIR}/rdmutils.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rdmutils.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
