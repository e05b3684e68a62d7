# Compiles each public header on its own as C++14 and passes when every one
# stops on the one message that says why: RDMUtilsNeedsCxx17.h's #error,
# then the missing include that ends the compile, and no error of the
# headers' own code.
#   cmake -DCOMPILER=<g++ or clang++> -DHEADER_DIRS=<dir>,<dir>,...
#         -P check_cxx14_stops.cmake
# The headers are those of HEADER_DIRS, each of which is also on the include
# path.
cmake_minimum_required(VERSION 3.25)

set(message "RDMUtils needs C++17 or later")
set(stop "compile with -std=c++17 or later")
string(REPLACE "," ";" header_dirs "${HEADER_DIRS}")
set(include_options)
set(headers)
foreach(dir IN LISTS header_dirs)
  list(APPEND include_options -I${dir})
  file(GLOB dir_headers ${dir}/*.h)
  list(APPEND headers ${dir_headers})
endforeach()
if(NOT headers)
  message(FATAL_ERROR "no header in ${HEADER_DIRS}")
endif()

set(failures)
foreach(header IN LISTS headers)
  execute_process(COMMAND ${COMPILER} -std=c++14 -fsyntax-only -x c++ ${include_options} ${header}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  get_filename_component(name ${header} NAME)
  string(REPLACE ";" "," output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(message_count 0)
  set(others)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "error:" at_error)
    string(FIND "${line}" "${message}" at_message)
    string(FIND "${line}" "${stop}" at_stop)
    if(at_error EQUAL -1)
      continue()
    elseif(NOT at_message EQUAL -1)
      math(EXPR message_count "${message_count} + 1")
    elseif(at_stop EQUAL -1)
      list(APPEND others "${line}")
    endif()
  endforeach()
  if(status EQUAL 0 OR NOT message_count EQUAL 1 OR others)
    list(APPEND failures "${name}:\n${output}")
  else()
    message(STATUS "${name}: stops on \"${message}\"")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "C++14 compiles that do not stop on \"${message}\" alone:\n${failures}")
endif()
