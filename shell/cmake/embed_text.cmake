# Turns a text file into a C++ source that defines one std::string_view NAME of vk::kern with its exact bytes.
file(READ "${IN}" content HEX)
string(LENGTH "${content}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\n#include <string_view>\nnamespace vk::kern {\nnamespace {\nconstexpr char text[] = {${bytes} 0};\n}\nextern const std::string_view ${NAME}{text, ${size}};\n}\n")
