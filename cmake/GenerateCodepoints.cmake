# Turns the Material Icons scss code-point map ("name": hex,) into the plain
# "name hex" list the icon service reads. Run with -DSCSS=... -DOUT=...
file(STRINGS "${SCSS}" lines REGEX "^[ \t]*\"[^\"]+\"[ \t]*:[ \t]*[0-9a-fA-F]+")
set(out "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"[ \t]*:[ \t]*([0-9a-fA-F]+)" _ "${line}")
    string(TOLOWER "${CMAKE_MATCH_2}" hex)
    string(APPEND out "${CMAKE_MATCH_1} ${hex}\n")
endforeach()
file(WRITE "${OUT}.tmp" "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
