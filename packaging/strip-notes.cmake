# Run by CPack after staging: drops the compiler's .comment and the .note
# section from the stripped programs, as dh_strip does for Debian packages.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" OR NOT CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "strip-notes.cmake runs inside CPack only")  # never on the system's /usr/bin
endif()
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
