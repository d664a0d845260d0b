# Writes the manual page of PROGRAM from its --help and --version with
# help2man, adding the own --help text of each command the overview lists and
# the sections of INCLUDE, then compresses it for the package: OUTPUT.gz.
set(include ${OUTPUT}.h2m)
file(READ ${INCLUDE} text)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE overview RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${rc}")
endif()
# The overview's "Commands:" paragraph: each command starts a line two
# spaces in, its summary lines are indented further.
string(REGEX MATCH "\nCommands:\n[^\n]*(\n[ ][^\n]*)*" listed "${overview}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" commands "${listed}")
list(TRANSFORM commands REPLACE "^\n  " "")
if(NOT commands)
  message(FATAL_ERROR "${PROGRAM} --help lists no commands")
endif()
string(APPEND text "\n[COMMANDS IN DETAIL]\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND ${PROGRAM} ${command} --help
                  OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed: ${rc}")
  endif()
  # Backslashes and line-leading control characters must not reach groff.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"${NAME} ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${include} "${text}")
# In its default locale (C) help2man turns the Cyrillic texts into question marks.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${HELP2MAN} --locale=C.UTF-8 --no-info --section=1 --name=${DESCRIPTION}
                        --include=${include} --output=${OUTPUT} ${PROGRAM}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
execute_process(COMMAND gzip -9nf ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${OUTPUT}")
endif()
