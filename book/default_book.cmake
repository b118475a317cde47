# The runtime folder's book.dat, built by the engine itself from the shipped
# games: the keys in a book are the engine's own, so it must make its book.
set(KORVANE_BOOK_PGN ${CMAKE_SOURCE_DIR}/book/data/tcec-3200.pgn)
add_custom_command(
  OUTPUT ${KORVANE_RUNTIME}/book.dat
  COMMAND ${CMAKE_COMMAND}
    -DKORVANE=$<TARGET_FILE:korvane>
    -DPGN=${KORVANE_BOOK_PGN}
    -DWORK=${CMAKE_BINARY_DIR}/book-build
    -DOUT=${KORVANE_RUNTIME}/book.dat
    -P ${CMAKE_SOURCE_DIR}/book/make_book.cmake
  DEPENDS korvane ${KORVANE_BOOK_PGN} ${CMAKE_SOURCE_DIR}/book/make_book.cmake
  COMMENT "opening book ${KORVANE_RUNTIME}/book.dat"
  VERBATIM)
add_custom_target(default_book ALL DEPENDS ${KORVANE_RUNTIME}/book.dat)
add_dependencies(default_book runtime)
