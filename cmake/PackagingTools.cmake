# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE in cmake/Packaging.cmake). Without
# dpkg-shlibdeps, CPack writes a Debian package whose Depends lacks every shared library, and
# without file it cannot tell which installed files are programs; either way it would still exit
# with 0. So a Debian package is refused, in one line that says what to install.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(tulv_missing_tools "")
  set(tulv_missing_packages "")
  foreach(tool_and_package "dpkg-shlibdeps=dpkg-dev" "file=file")
    string(REPLACE "=" ";" tool_and_package "${tool_and_package}")
    list(GET tool_and_package 0 tool)
    list(GET tool_and_package 1 package)
    # As a shell would find it: CMake's own search adds fixed prefixes that PATH may not have.
    unset(tulv_tool_path)
    find_program(tulv_tool_path NAMES "${tool}" NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
    if(NOT tulv_tool_path)
      list(APPEND tulv_missing_tools "${tool}")
      list(APPEND tulv_missing_packages "${package}")
    endif()
  endforeach()
  if(tulv_missing_tools)
    list(JOIN tulv_missing_tools " and " tulv_missing_tools)
    list(JOIN tulv_missing_packages " " tulv_missing_packages)
    message(FATAL_ERROR "cpack -G DEB needs ${tulv_missing_tools}: apt-get install ${tulv_missing_packages}")
  endif()
endif()
