# Installation, in two components: RDMUtils_Runtime, the shared libraries
# (with the DLLs on Windows), and RDMUtils_Development, what building against
# them needs: the headers, the .so links (the import libraries on Windows),
# the CMake package (RDMUtils::RDMUtils and RDMUtils::RQ0BASE), a pkg-config
# file and the gdb pretty-printers. Each Debian package is one of them.
# RDMUTILS_RUNTIME_EXCLUDE and RDMUTILS_DEVELOPMENT_EXCLUDE (the top-level
# CMakeLists.txt) keep a component out of a full install.
include(CMakePackageConfigHelpers)

set(RDMUTILS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/RDMUtils)
# The Debian packages of the two components, whose names their documentation
# folders take.
set(RDMUTILS_RUNTIME_PACKAGE librdmutils${PROJECT_VERSION_MAJOR})
set(RDMUTILS_DEVELOPMENT_PACKAGE librdmutils-dev)

# The .so links are installed apart from the libraries, as development files
# that a full install may leave out with the rest of them.
install(TARGETS RQ0BASE RDMUtils EXPORT RDMUtilsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT RDMUtils_Runtime ${RDMUTILS_RUNTIME_EXCLUDE}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RDMUtils_Runtime ${RDMUTILS_RUNTIME_EXCLUDE}
    NAMELINK_SKIP
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RDMUtils_Development ${RDMUTILS_DEVELOPMENT_EXCLUDE})
install(TARGETS RQ0BASE RDMUtils
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RDMUtils_Development ${RDMUTILS_DEVELOPMENT_EXCLUDE}
    NAMELINK_ONLY)
install(EXPORT RDMUtilsTargets NAMESPACE RDMUtils:: DESTINATION ${RDMUTILS_CMAKE_DIR}
  COMPONENT RDMUtils_Development ${RDMUTILS_DEVELOPMENT_EXCLUDE})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/RDMUtilsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfig.cmake
  INSTALL_DESTINATION ${RDMUTILS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/RDMUtilsConfigVersion.cmake
  DESTINATION ${RDMUTILS_CMAKE_DIR} COMPONENT RDMUtils_Development ${RDMUTILS_DEVELOPMENT_EXCLUDE})

# The .pc file finds the prefix from its own place, so that it stays right
# wherever `cmake --install --prefix` puts the files.
file(RELATIVE_PATH RDMUTILS_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" RDMUTILS_PC_TO_PREFIX ${RDMUTILS_PC_TO_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/rdmutils.pc.in ${CMAKE_CURRENT_BINARY_DIR}/rdmutils.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rdmutils.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT RDMUtils_Development ${RDMUTILS_DEVELOPMENT_EXCLUDE})

# The licence and the change log: at the top of the Windows .zip; elsewhere
# where Debian wants each package's copyright file and (gzipped) change log,
# share/doc/<package>/, the change log in Debian's format. As a subproject,
# the licence alone, which must go with the libraries, under share/doc/RDMUtils.
if(NOT PROJECT_IS_TOP_LEVEL)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/RDMUtils
    COMPONENT RDMUtils_Runtime ${RDMUTILS_RUNTIME_EXCLUDE})
elseif(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .
    COMPONENT RDMUtils_Runtime ${RDMUTILS_RUNTIME_EXCLUDE})
else()
  find_program(RDMUTILS_GZIP gzip REQUIRED)
  set(RDMUTILS_DEBIAN_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RDMUTILS_DEBIAN_CHANGELOG})
  execute_process(COMMAND ${RDMUTILS_GZIP} -9 --no-name --stdout ${RDMUTILS_DEBIAN_CHANGELOG}
    OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  set(components RDMUtils_Runtime RDMUtils_Development)
  set(packages ${RDMUTILS_RUNTIME_PACKAGE} ${RDMUTILS_DEVELOPMENT_PACKAGE})
  foreach(component package IN ZIP_LISTS components packages)
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
    string(TOUPPER ${component}_EXCLUDE exclude)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright
      COMPONENT ${component} ${${exclude}})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir}
      COMPONENT ${component} ${${exclude}})
  endforeach()
endif()
