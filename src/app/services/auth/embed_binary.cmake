# cmake -D INPUT=file -D OUTPUT=file.cpp -D SYMBOL=name -P embed_binary.cmake: the file as an aligned
# byte array (a FlatBuffers buffer is read in place) and its size.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// Generated from ${name} by embed_binary.cmake; do not edit.
alignas(16) extern const unsigned char ${SYMBOL}[] = {${bytes}};
extern const unsigned long ${SYMBOL}_size = ${size};
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
