# The `rdmutils_docs` target: the HTML API reference of both libraries'
# exported headers, built with Doxygen where it is installed. Any warning
# fails the build, an undocumented public member included.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()

set(DOXYGEN_PROJECT_NAME "RDMUtils")
set(DOXYGEN_PROJECT_BRIEF "${PROJECT_DESCRIPTION}")
set(DOXYGEN_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/docs")
set(DOXYGEN_STRIP_FROM_PATH "${CMAKE_CURRENT_SOURCE_DIR}")
set(DOXYGEN_STRIP_FROM_INC_PATH
    "${CMAKE_CURRENT_SOURCE_DIR}/QELRodamin/interfaces" "${CMAKE_CURRENT_SOURCE_DIR}/RQ0BASE/include")
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_EXTRACT_STATIC YES)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARNINGS YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_IF_INCOMPLETE_DOC YES)
# Arguments are described in each member's text, where ownership and null
# arguments are explained together; a \param list for every argument would
# repeat the declaration.
set(DOXYGEN_WARN_NO_PARAMDOC NO)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
# The export marks expand to nothing, so that the reference shows the plain
# declarations.
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED "RDMUTILS_API=" "RQ0BASE_API=" "RQ0BASE_LOCAL=")
set(DOXYGEN_GENERATE_LATEX NO)
# A class page shows its member groups first: the tables' typed calls come
# before the untyped ones kept for existing callers.
set(DOXYGEN_LAYOUT_FILE "${CMAKE_CURRENT_SOURCE_DIR}/docs/DoxygenLayout.xml")
# What the typed calls share internally is no class of the reference.
set(DOXYGEN_EXCLUDE_SYMBOLS "qelrdm::UntypedValue" "qelrdm::EntryAccess")

# The main page is the README: what the library is, how to build it and how
# to use it, in the order a newcomer reads it; the benchmark's figures, which
# it links to, are a page of their own.
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE "${CMAKE_CURRENT_SOURCE_DIR}/README.md")
set(DOXYGEN_IMAGE_PATH "${CMAKE_CURRENT_SOURCE_DIR}/benchmarks")

doxygen_add_docs(rdmutils_docs
  "${CMAKE_CURRENT_SOURCE_DIR}/README.md"
  "${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/README.md"
  "${CMAKE_CURRENT_SOURCE_DIR}/QELRodamin/interfaces"
  "${CMAKE_CURRENT_SOURCE_DIR}/RQ0BASE/include"
  "${CMAKE_CURRENT_SOURCE_DIR}/docs/ownership.md"
  COMMENT "API reference (Doxygen)")
