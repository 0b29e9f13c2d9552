# Writes the version header with the current git commit; run at every build
# through cmake -P. configure_file leaves an unchanged header untouched, so
# nothing is recompiled unless the commit changed.
# In: SOURCE_DIR, TEMPLATE, OUTPUT, PROJECT_VERSION.
set(TESSELLO_VERSION_FULL "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND commit)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      set(commit "${commit}-dirty")
    endif()
    set(TESSELLO_VERSION_FULL "${PROJECT_VERSION} (git ${commit})")
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
