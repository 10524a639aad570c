# SPDX-License-Identifier: GPL-2.0-or-later
# The terminfo entries built into the program, for a system without a terminfo database (a
# rescue system, a bare initramfs): the build machine's compiled entries, read when CMake
# configures. A name whose entry the build machine lacks is left out.
set(VORN_BUILTIN_TERMINFO linux vt100 vt220 xterm xterm-256color screen screen-256color tmux
                          tmux-256color)

function(vorn_builtin_terminfo output)
  set(arrays "")
  set(table "")
  foreach(name ${VORN_BUILTIN_TERMINFO})
    string(SUBSTRING ${name} 0 1 letter)
    find_file(entry_${name} ${name} PATHS /lib/terminfo/${letter} /usr/share/terminfo/${letter}
              /etc/terminfo/${letter} NO_DEFAULT_PATH NO_CACHE)
    if(NOT entry_${name})
      message(STATUS "No terminfo entry ${name} to build in")
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${entry_${name}})
    file(READ ${entry_${name}} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(MAKE_C_IDENTIFIER ${name} id)
    string(APPEND arrays "inline constexpr uint8_t kEntry_${id}[] = {${bytes}};\n")
    string(APPEND table "    {\"${name}\", kEntry_${id}},\n")
  endforeach()
  set(text "// Generated when CMake configures: compiled terminfo entries.\n${arrays}")
  string(APPEND text "inline constexpr BuiltinEntry kBuiltinEntries[] = {\n${table}};\n")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
