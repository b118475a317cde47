# Runs the engine's "build" command on the default games in a scratch folder
# and copies the finished book over. Arguments: KORVANE, PGN, WORK, OUT.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/log)
# the engine needs a configuration file; the book it makes is not yet there
file(WRITE ${WORK}/korvane.ini "log off\n")
# a plain name, so that no path can be split into several tokens
execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${PGN} ${WORK}/book.pgn)
# "build" takes the rest of its line, so it comes as a console line of its own;
# the end of the input ends the engine once it is done (a "quit" read while
# the build runs would stop it)
file(WRITE ${WORK}/commands.txt "build book.pgn book.dat\n")
execute_process(
  COMMAND ${KORVANE}
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE ${WORK}/commands.txt
  TIMEOUT 600
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Finished" OR NOT EXISTS ${WORK}/book.dat)
  string(REGEX REPLACE "Game [0-9]+\t\r" "" out "${out}")
  message(FATAL_ERROR "building the opening book failed (status ${rc}):\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${WORK}/book.dat ${OUT})
file(REMOVE_RECURSE ${WORK})
