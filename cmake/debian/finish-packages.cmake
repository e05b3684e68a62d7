# Run by CPack once the Debian packages are built (CPACK_POST_BUILD_SCRIPTS):
# mends two things CPack 3.25 does not do as Debian wants, unpacking and
# rebuilding the package concerned with dpkg-deb.
#   - The library package gets no postinst or postrm calling ldconfig: its
#     ldconfig trigger (debian/triggers) does that once per dpkg run.
#   - The debug-symbols package lists its files in md5sums by their path in
#     the package, not in CPack's staging folder, and its documentation
#     folder is a link to the library package's, on which it depends.
find_program(DPKG_DEB dpkg-deb REQUIRED)

function(repack package_file edit)
  get_filename_component(work ${package_file} NAME)
  set(work ${CPACK_TOPLEVEL_DIRECTORY}/repack/${work})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package_file} ${work} COMMAND_ERROR_IS_FATAL ANY)
  cmake_language(CALL ${edit} ${work})
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${work} ${package_file}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endfunction()

function(drop_ldconfig_scripts root)
  file(REMOVE ${root}/DEBIAN/postinst ${root}/DEBIAN/postrm)
endfunction()

function(mend_debug_symbols root)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  list(SORT files)
  set(md5sums "")
  foreach(file IN LISTS files)
    file(MD5 ${root}/${file} sum)
    string(APPEND md5sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")
  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_NAME} ${root}/usr/share/doc/${CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_NAME}-dbgsym SYMBOLIC)
endfunction()

foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package_file} NAME)
  if(name MATCHES "^${CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_NAME}_.*\\.deb$")
    repack(${package_file} drop_ldconfig_scripts)
  elseif(name MATCHES "^${CPACK_DEBIAN_RDMUTILS_RUNTIME_PACKAGE_NAME}-dbgsym_.*\\.ddeb$")
    repack(${package_file} mend_debug_symbols)
  endif()
endforeach()
