# Builds and runs the consumer program (consumer.cpp) the ways a user's
# project takes RDMUtils. The build tree is first installed into a scratch
# prefix, unless PREFIX names one already filled (such as an unpacked
# package); then, on Linux:
#   - as a CMake project through find_package from that prefix;
#   - by hand with the flags pkg-config gives for rdmutils and the standard
#     it names (cxx_standard), and a run-time search path to the prefix's
#     libraries; a C++14 compile with those flags must stop on the headers'
#     one message;
#   - as a CMake project that adds the source tree with add_subdirectory
#     (given SOURCE_DIR);
# and in a Windows cross build, through find_package with the same toolchain
# file, run under Wine with the DLLs its build copied beside it.
#
#   cmake -DBUILD_DIR=<build tree> | -DPREFIX=<filled prefix>
#         -DWORK_DIR=<scratch folder>
#         -DCONSUMER_DIR=<this folder> [-DSOURCE_DIR=<RDMUtils' source tree>]
#         -DCONFIG=<configuration or empty> -DGENERATOR=<generator>
#         -DLIBDIR=<the libraries' folder under the prefix>
#         [-DDATADIR=<the data folder under the prefix>, to check the gdb
#          pretty-printers' place] [-DGDB=<gdb>, to see them loaded]
#         -DCXX_COMPILER=<compiler> -DCXX_FLAGS=<flags> -DLINKER_FLAGS=<flags>
#         -DPKG_CONFIG=<pkg-config>
#         [-DTOOLCHAIN=<toolchain file> -DWINE_RUN=<wine-run.sh> -DWINE_PREFIX=<prefix>]
#         -P check_install.cmake
#
# CXX_FLAGS and LINKER_FLAGS are the build tree's own (a sanitizer build's
# libraries need the sanitizer runtime in the consumer too). With TOOLCHAIN,
# only the find_package route runs.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})

set(config_option)
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# build_consumer(SOURCE BINARY ARGS...): configures and builds a consumer
# project, and sets consumer_program to the program it built. The build runs
# as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says (one without it), beside
# the test run's own.
function(build_consumer source binary)
  if(TOOLCHAIN)
    set(compiler_options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  else()
    set(compiler_options -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
      "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}")
  endif()
  run(${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR} ${compiler_options}
    -DCMAKE_BUILD_TYPE=${CONFIG} ${ARGN})
  run(${CMAKE_COMMAND} --build ${binary} ${config_option})
  find_program(program NAMES consumer consumer.exe PATHS ${binary} ${binary}/${CONFIG}
    NO_DEFAULT_PATH NO_CACHE REQUIRED)
  set(consumer_program ${program} PARENT_SCOPE)
endfunction()

if(PREFIX)
  set(prefix ${PREFIX})
else()
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_option})
endif()

# gdb auto-loads <datadir>/gdb/auto-load/<the library's real path>-gdb.py.
set(gdb_scripts)
if(DATADIR)
  message(STATUS "-- gdb pretty-printers")
  set(auto_load_dir ${prefix}/${DATADIR}/gdb/auto-load)
  file(GLOB library_files LIST_DIRECTORIES false ${prefix}/${LIBDIR}/lib*.so.*)
  if(NOT library_files)
    message(FATAL_ERROR "no shared library installed in ${prefix}/${LIBDIR}")
  endif()
  foreach(library_file IN LISTS library_files)
    if(NOT IS_SYMLINK ${library_file})
      set(script ${auto_load_dir}${library_file}-gdb.py)
      if(NOT EXISTS ${script})
        message(FATAL_ERROR "no gdb auto-load script for ${library_file}: ${script}")
      endif()
      list(APPEND gdb_scripts ${script})
    endif()
  endforeach()
endif()

message(STATUS "-- through find_package")
build_consumer(${CONSUMER_DIR} ${WORK_DIR}/consumer-build -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  # The consumer's build has copied our DLLs beside it.
  run(${WINE_RUN} ${WINE_PREFIX} ${consumer_program})
  return()
endif()
run(${consumer_program})

# gdb, pointed at the prefix's auto-load folder, loads every script as the
# consumer's libraries load.
if(gdb_scripts AND GDB)
  execute_process(COMMAND ${GDB} -nx -batch
      -iex "add-auto-load-scripts-directory ${auto_load_dir}"
      -iex "add-auto-load-safe-path ${auto_load_dir}"
      -ex "break main" -ex run -ex "info auto-load python-scripts" -ex kill ${consumer_program}
    OUTPUT_VARIABLE gdb_output ERROR_VARIABLE gdb_errors COMMAND_ERROR_IS_FATAL ANY)
  foreach(script IN LISTS gdb_scripts)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" script_pattern "${script}")
    if(NOT gdb_output MATCHES "\nYes +${script_pattern}")
      message(FATAL_ERROR "gdb did not load ${script}:\n${gdb_output}\n${gdb_errors}")
    endif()
    message(STATUS "gdb loaded ${script}")
  endforeach()
endif()

message(STATUS "-- through pkg-config")
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed (Debian package pkgconf)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
function(pkg_config variable)
  execute_process(COMMAND ${PKG_CONFIG} ${ARGN} rdmutils
    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "pkg-config ${ARGN} rdmutils: ${output}")
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()
pkg_config(pkgconfig_flags --cflags --libs)
pkg_config(pkgconfig_libdir --variable=libdir)
pkg_config(pkgconfig_cxx_standard --variable=cxx_standard)
separate_arguments(pkgconfig_flags UNIX_COMMAND ${pkgconfig_flags})
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
set(pkgconfig_consumer ${WORK_DIR}/consumer-pkg-config)
# pkg-config gives no run-time search path: a program built against a prefix
# the loader does not search carries one to the prefix's libraries, as the
# README says.
run(${CXX_COMPILER} ${build_flags} -std=${pkgconfig_cxx_standard} ${CONSUMER_DIR}/consumer.cpp
  ${pkgconfig_flags} -Wl,-rpath,${pkgconfig_libdir} -o ${pkgconfig_consumer})
run(${pkgconfig_consumer})
# Below the standard the module names, the headers stop on one message.
set(cxx17_message "RDMUtils needs C++17 or later")
execute_process(COMMAND ${CXX_COMPILER} -std=c++14 -fsyntax-only ${CONSUMER_DIR}/consumer.cpp ${pkgconfig_flags}
  RESULT_VARIABLE cxx14_status OUTPUT_VARIABLE cxx14_output ERROR_VARIABLE cxx14_output)
string(FIND "${cxx14_output}" "${cxx17_message}" cxx17_message_at)
if(cxx14_status EQUAL 0 OR cxx17_message_at EQUAL -1)
  message(FATAL_ERROR "a C++14 compile against the installed headers does not stop on "
    "\"${cxx17_message}\":\n${cxx14_output}")
endif()
message(STATUS "a C++14 compile stops on \"${cxx17_message}\"")

if(NOT SOURCE_DIR)
  return()
endif()
message(STATUS "-- through add_subdirectory")
# A required package that is disabled is an error, so this configure fails
# if RDMUtils looks for GoogleTest or Google Benchmark when it is not the
# top-level project.
build_consumer(${CONSUMER_DIR}/subdirectory ${WORK_DIR}/subdirectory-build
  -DRDMUTILS_SOURCE_DIR=${SOURCE_DIR}
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run(${consumer_program})
# The packaging configuration in the parent's build folder is the parent's
# alone, and RDMUtils' folder within it holds none.
set(parent_build ${WORK_DIR}/subdirectory-build)
file(READ ${parent_build}/CPackConfig.cmake parent_cpack)
if(NOT parent_cpack MATCHES "CPACK_PACKAGE_NAME \"parent-app\"" OR parent_cpack MATCHES "CPACK_DEBIAN_")
  message(FATAL_ERROR "RDMUtils changed the parent's packaging: ${parent_build}/CPackConfig.cmake")
endif()
file(GLOB_RECURSE our_cpack_files ${parent_build}/rdmutils/CPack*Config.cmake)
if(our_cpack_files)
  message(FATAL_ERROR "RDMUtils wrote packaging configuration into the parent's build: ${our_cpack_files}")
endif()
