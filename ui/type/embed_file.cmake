# Script mode: writes OUT, a C++ source defining the bytes of file IN as
#   const unsigned char duzo::SYMBOL[]  and  const std::size_t duzo::SYMBOLSize
# (declared in ui/type/embedded_fonts.h, which gives them external linkage).
#   cmake -DIN=font.ttf -DOUT=font.cpp -DSYMBOL=kName -P embed_file.cmake
if(NOT IN OR NOT OUT OR NOT SYMBOL)
  message(FATAL_ERROR "embed_file.cmake needs -DIN=, -DOUT= and -DSYMBOL=")
endif()
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
# 16 bytes per line (CMake's regular expressions have no {n} repeat).
string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${IN}" NAME)
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${name}; do not edit.
#include \"ui/type/embedded_fonts.h\"

namespace duzo {
const unsigned char ${SYMBOL}[${size}] = {
${bytes}
};
const std::size_t ${SYMBOL}Size = ${size};
} // namespace duzo
")
file(RENAME "${OUT}.tmp" "${OUT}")
