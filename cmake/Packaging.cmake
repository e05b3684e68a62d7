# CPack's packages of the install, set up only when RDMUtils is the top-level
# project: on Linux, Debian's three packages of a shared library,
#   librdmutils1         the two shared libraries (RDMUtils_Runtime);
#   librdmutils-dev      what building against them needs (RDMUtils_Development),
#                        depending on librdmutils1 at the same version;
#   librdmutils1-dbgsym  the libraries' debug information, by build ID under
#                        /usr/lib/debug/.build-id, split off the libraries,
#                        which keep a debug link to it;
# and a .zip of the Windows build.
set(CPACK_PACKAGE_NAME rdmutils)
set(CPACK_PACKAGE_VENDOR "The RDMUtils developers")
set(CPACK_PACKAGE_CONTACT "RDMUtils maintainers <maintainers@users.noreply.c-seed-91996184.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# The Debian change log names the version it ships: its newest entry must be
# the project's version.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog RDMUTILS_DEBIAN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT RDMUTILS_DEBIAN_CHANGELOG_TOP MATCHES "^rdmutils \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog has no entry for ${PROJECT_VERSION} on top: "
    "${RDMUTILS_DEBIAN_CHANGELOG_TOP}")
endif()

set(CPACK_GENERATOR DEB)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before each package's
# description, as its synopsis, unless it is CPack's default ("<project>
# built using CMake"): with the default, the first line of each description
# below is its own package's synopsis, and the rest its long text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL RDMUtils_Runtime RDMUtils_Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE rdmutils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_NAME ${RDMUTILS_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_SECTION libs)
# Each long description adds to its synopsis (the first line) and repeats
# none of it (.ci/package.sh checks that).
set(CPACK_DEBIAN_RDMUTILS_RUNTIME_DESCRIPTION "keyed tables with explicit ownership rules (shared libraries)
RDMUtils stores values under string or address keys, each with a mode that
says what becomes of it when its entry goes: owned (freed), counted
(released) or borrowed (left alone). It also offers Unicode string services
and a process-wide default session key. RQ0BASE, its base library, offers
strings, string lists, a hash table of item pointers, a reference-counted
base object and a fatal-error routine.
.
This package holds libRDMUtils.so.1 and libRQ0BASE.so.1.")
# The run-time dependencies (libc, libstdc++, libgcc) as dpkg-shlibdeps finds
# them; a shlibs file, so that packages built against the libraries depend on
# this package at the version they were built with or later; and dpkg runs
# ldconfig once after installing or removing the libraries.
set(CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_RDMUTILS_RUNTIME_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_RDMUTILS_DEVELOPMENT_PACKAGE_NAME ${RDMUTILS_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_RDMUTILS_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_RDMUTILS_DEVELOPMENT_DESCRIPTION "keyed tables with explicit ownership rules (development files)
RDMUtils stores values under string or address keys, each with a mode that
says what becomes of it when its entry goes: owned (freed), counted
(released) or borrowed (left alone). It also offers Unicode string services
and a process-wide default session key, beside its base library RQ0BASE.
.
This package holds the headers, the CMake package (find_package(RDMUtils)),
the pkg-config module (rdmutils) and the gdb pretty-printers.")
set(CPACK_COMPONENT_RDMUTILS_DEVELOPMENT_DEPENDS RDMUtils_Runtime)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/finish-packages.cmake)
include(CPack)
