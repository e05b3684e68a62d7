# Reads a DLL's export and import tables with objdump -p and fails unless every
# name in EXPORTS is exported exactly as written (undecorated) and every DLL it
# imports from is in IMPORTS. Lists are comma-separated.
#   cmake -DOBJDUMP=... -DDLL=... -DEXPORTS=a,b -DIMPORTS=x.dll,y.dll -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  OUTPUT_VARIABLE tables RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${result}")
endif()

# Export names are the lines "\t[ordinal] name" from this heading to the next
# blank line.
string(FIND "${tables}" "[Ordinal/Name Pointer] Table" namesStart)
set(exported "")
if(namesStart GREATER_EQUAL 0)
  string(SUBSTRING "${tables}" ${namesStart} -1 names)
  string(FIND "${names}" "\n\n" namesEnd)
  string(SUBSTRING "${names}" 0 ${namesEnd} names)
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" lines "${names}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND exported "${name}")
  endforeach()
endif()

string(REPLACE "," ";" wantedExports "${EXPORTS}")
foreach(name IN LISTS wantedExports)
  if(NOT name IN_LIST exported)
    message(SEND_ERROR "${DLL} does not export ${name}")
  endif()
endforeach()

# Windows matches DLL names without regard to case.
string(TOLOWER "${IMPORTS}" allowedImports)
string(REPLACE "," ";" allowedImports "${allowedImports}")
string(REGEX MATCHALL "DLL Name: [^\n]+" importLines "${tables}")
# Every DLL imports from kernel32.dll: without it the table was not read.
if(NOT importLines MATCHES "[Kk][Ee][Rr][Nn][Ee][Ll]32\\.[Dd][Ll][Ll]")
  message(SEND_ERROR "${OBJDUMP} -p ${DLL} shows no import from KERNEL32.dll")
endif()
foreach(line IN LISTS importLines)
  string(REGEX REPLACE "^DLL Name: " "" imported "${line}")
  string(TOLOWER "${imported}" importedLower)
  if(NOT importedLower IN_LIST allowedImports)
    message(SEND_ERROR "${DLL} imports from ${imported}, which is not one of ${IMPORTS}")
  endif()
endforeach()
