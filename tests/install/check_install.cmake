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
#     (given SOURCE_DIR), whose packages must hold what it asks of ours
#     and no build path, and within which our own tests must pass;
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

# regex_of(VARIABLE TEXT): sets VARIABLE to a regular expression matching TEXT.
function(regex_of variable text)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${text}")
  set(${variable} "${pattern}" PARENT_SCOPE)
endfunction()

# gdb_check_loads(PROGRAM SCRIPTS GDB_OPTIONS...): runs PROGRAM to main in
# gdb with GDB_OPTIONS, and fails unless gdb has loaded every script of the
# list SCRIPTS.
function(gdb_check_loads program scripts)
  execute_process(COMMAND ${GDB} -nx -batch ${ARGN}
      -ex "break main" -ex run -ex "info auto-load python-scripts" -ex kill ${program}
    OUTPUT_VARIABLE gdb_output ERROR_VARIABLE gdb_errors COMMAND_ERROR_IS_FATAL ANY)
  foreach(script IN LISTS scripts)
    regex_of(script_pattern "${script}")
    if(NOT gdb_output MATCHES "\nYes +${script_pattern}")
      message(FATAL_ERROR "gdb did not load ${script}:\n${gdb_output}\n${gdb_errors}")
    endif()
    message(STATUS "gdb loaded ${script}")
  endforeach()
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
  gdb_check_loads(${consumer_program} "${gdb_scripts}"
    -iex "add-auto-load-scripts-directory ${auto_load_dir}" -iex "add-auto-load-safe-path ${auto_load_dir}")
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
set(parent_build ${WORK_DIR}/subdirectory-build)
build_consumer(${CONSUMER_DIR}/subdirectory ${parent_build}
  -DRDMUTILS_SOURCE_DIR=${SOURCE_DIR}
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run(${consumer_program})
# The packaging configuration in the parent's build folder is the parent's
# alone, and RDMUtils' folder within it holds none.
file(READ ${parent_build}/CPackConfig.cmake parent_cpack)
if(NOT parent_cpack MATCHES "CPACK_PACKAGE_NAME \"parent-app\"" OR parent_cpack MATCHES "CPACK_DEBIAN_")
  message(FATAL_ERROR "RDMUtils changed the parent's packaging: ${parent_build}/CPackConfig.cmake")
endif()
file(GLOB_RECURSE our_cpack_files ${parent_build}/rdmutils/CPack*Config.cmake)
if(our_cpack_files)
  message(FATAL_ERROR "RDMUtils wrote packaging configuration into the parent's build: ${our_cpack_files}")
endif()

# The parent's packages, a .tar.gz and a .deb of its whole install, hold its
# program, what RDMUTILS_INSTALL_COMPONENTS takes of ours and nothing else,
# under no path of the machine that made them. The gdb scripts of an archive,
# which may be unpacked anywhere, sit beside the libraries; those of the
# .deb, whose prefix is /usr, where gdb auto-loads them from.
set(library "lib(RDMUtils|RQ0BASE)\\.so")
set(runtime_files "lib/${library}\\.[0-9]+(\\.[0-9]+\\.[0-9]+)?" "share/doc/RDMUtils/LICENSE")
set(development_files "include/RDMUtils/[^/]+\\.h" "lib/${library}" "lib/cmake/RDMUtils/[^/]+\\.cmake"
  "lib/pkgconfig/rdmutils\\.pc")
set(archive_gdb_scripts "lib/libRDMUtils\\.so\\.[0-9.]+-gdb\\.py" "lib/libRQ0BASE\\.so\\.[0-9.]+-gdb\\.py")
set(deb_gdb_scripts "share/gdb/auto-load/usr/lib/libRDMUtils\\.so\\.[0-9.]+-gdb\\.py"
  "share/gdb/auto-load/usr/lib/libRQ0BASE\\.so\\.[0-9.]+-gdb\\.py")

regex_of(work_dir_pattern "${WORK_DIR}")

# unpack_parent_package(GENERATOR ROOT): makes the parent's package with
# GENERATOR, unpacks its files to ROOT and sets package_files to their paths
# under the install prefix.
function(unpack_parent_package generator root)
  set(package_dir ${WORK_DIR}/parent-packages/${generator})
  file(REMOVE_RECURSE ${package_dir} ${root})
  run(${CMAKE_CPACK_COMMAND} -G ${generator} -B ${package_dir} --config ${parent_build}/CPackConfig.cmake)
  file(GLOB package ${package_dir}/parent-app-*)
  file(MAKE_DIRECTORY ${root})
  if(generator STREQUAL "DEB")
    # A .deb is an ar archive, which CMake's tar reads, around data.tar.*.
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${root}
      COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB data ${root}/data.tar.*)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${data} WORKING_DIRECTORY ${root}
      COMMAND_ERROR_IS_FATAL ANY)
    set(prefix ${root}/usr)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${root}
      COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB prefix ${root}/parent-app-*)
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  set(package_files ${files} PARENT_SCOPE)
  set(package_prefix ${prefix} PARENT_SCOPE)
endfunction()

# check_parent_packages(COMPONENTS): checks both packages of the parent as
# configured, whose RDMUTILS_INSTALL_COMPONENTS is COMPONENTS. gdb, run on
# the program of the archive unpacked, loads the scripts beside its libraries.
function(check_parent_packages components)
  foreach(generator TGZ DEB)
    message(STATUS "the parent's ${generator} package with RDMUTILS_INSTALL_COMPONENTS \"${components}\"")
    unpack_parent_package(${generator} ${WORK_DIR}/parent-packages/${generator}-root)
    set(allowed "bin/consumer")
    set(required "bin/consumer")
    if("RDMUtils_Runtime" IN_LIST components)
      list(APPEND allowed ${runtime_files})
      list(APPEND required ${runtime_files})
    endif()
    if("RDMUtils_Development" IN_LIST components)
      if(generator STREQUAL "DEB")
        set(gdb_scripts ${deb_gdb_scripts})
      else()
        set(gdb_scripts ${archive_gdb_scripts})
      endif()
      list(APPEND allowed ${development_files} ${gdb_scripts})
      list(APPEND required ${development_files} ${gdb_scripts})
    endif()
    foreach(file IN LISTS package_files)
      set(known FALSE)
      foreach(pattern IN LISTS allowed)
        if(file MATCHES "^${pattern}$")
          set(known TRUE)
        endif()
      endforeach()
      if(NOT known)
        message(FATAL_ERROR "the parent's ${generator} package holds ${file}, which it did not ask for "
          "(files: ${package_files})")
      endif()
      set(path ${package_prefix}/${file})
      file(READ ${path} magic LIMIT 4 HEX)
      if(NOT magic STREQUAL "7f454c46")
        file(STRINGS ${path} build_paths REGEX "${work_dir_pattern}|_CPack_Packages")
        if(build_paths)
          message(FATAL_ERROR "the parent's ${generator} package's ${file} names a build path: ${build_paths}")
        endif()
      endif()
    endforeach()
    foreach(pattern IN LISTS required)
      set(found FALSE)
      foreach(file IN LISTS package_files)
        if(file MATCHES "^${pattern}$")
          set(found TRUE)
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR "the parent's ${generator} package holds no ${pattern} (files: ${package_files})")
      endif()
    endforeach()
    if(generator STREQUAL "TGZ" AND "RDMUtils_Development" IN_LIST components AND GDB)
      file(REAL_PATH ${package_prefix}/lib library_dir)
      file(GLOB scripts ${library_dir}/*-gdb.py)
      set(ENV{LD_LIBRARY_PATH} ${library_dir})
      gdb_check_loads(${package_prefix}/bin/consumer "${scripts}" -iex "add-auto-load-safe-path ${library_dir}")
      unset(ENV{LD_LIBRARY_PATH})
    endif()
  endforeach()
endfunction()

# As the parent leaves it, then as it asks for nothing of ours, then for all.
check_parent_packages(RDMUtils_Runtime)
run(${CMAKE_COMMAND} -DRDMUTILS_INSTALL_COMPONENTS= ${parent_build})
check_parent_packages("")
# (run() would split the list's argument at its semicolon.)
execute_process(COMMAND ${CMAKE_COMMAND} "-DRDMUTILS_INSTALL_COMPONENTS=RDMUtils_Runtime;RDMUtils_Development"
  ${parent_build} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
check_parent_packages("RDMUtils_Runtime;RDMUtils_Development")

message(STATUS "-- RDMUtils' tests within a parent project")
# Run from the parent's build folder, they all pass, but for two left out
# here: this test, which would start again inside, and the tests of texts
# longer than INT_MAX, whose memory would come on top of the running suite's.
set(tested_parent_build ${WORK_DIR}/subdirectory-tests-build)
build_consumer(${CONSUMER_DIR}/subdirectory ${tested_parent_build}
  -DRDMUTILS_SOURCE_DIR=${SOURCE_DIR} -DRDMUTILS_BUILD_TESTS=ON)
set(ctest_config)
if(CONFIG)
  set(ctest_config -C ${CONFIG})
endif()
run(${CMAKE_CTEST_COMMAND} --test-dir ${tested_parent_build} ${ctest_config} --output-on-failure
  -E "^Install\\.ConsumerBuildsAndRuns$|^UnicodeStringLength\\.(MoreThanIntMax|AViewOfMoreThanIntMax)")
