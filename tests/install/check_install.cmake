# Installs a build tree into a scratch prefix, then builds and runs the
# consumer program against that prefix twice: as a CMake project through
# find_package, and by hand with the flags pkg-config gives for rdmutils.
#
#   cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder>
#         -DCONSUMER_DIR=<this folder> -DCONFIG=<configuration or empty>
#         -DLIBDIR=<the libraries' folder under the prefix>
#         -DGENERATOR=<generator> -DCXX_COMPILER=<compiler>
#         -DCXX_FLAGS=<flags> -DLINKER_FLAGS=<flags> -DPKG_CONFIG=<pkg-config>
#         -P check_install.cmake
#
# CXX_FLAGS and LINKER_FLAGS are the build tree's own (a sanitizer build's
# libraries need the sanitizer runtime in the consumer too).
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

set(config_option)
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_option})

message(STATUS "-- through find_package")
set(consumer_build ${WORK_DIR}/consumer-build)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  -DCMAKE_BUILD_TYPE=${CONFIG})
run(${CMAKE_COMMAND} --build ${consumer_build} ${config_option})
find_program(consumer NAMES consumer PATHS ${consumer_build} ${consumer_build}/${CONFIG}
  NO_DEFAULT_PATH REQUIRED)
run(${consumer})

message(STATUS "-- through pkg-config")
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed (Debian package pkgconf)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs rdmutils
  OUTPUT_VARIABLE pkgconfig_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "pkg-config --cflags --libs rdmutils: ${pkgconfig_flags}")
separate_arguments(pkgconfig_flags UNIX_COMMAND ${pkgconfig_flags})
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
set(pkgconfig_consumer ${WORK_DIR}/consumer-pkg-config)
run(${CXX_COMPILER} ${build_flags} ${CONSUMER_DIR}/consumer.cpp ${pkgconfig_flags}
  -o ${pkgconfig_consumer})
# pkg-config gives no run-time path, so the loader is told where the
# libraries are, as a user of a private prefix would.
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${pkgconfig_consumer})
