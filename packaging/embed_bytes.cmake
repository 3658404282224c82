# Writes a C++ source that holds the bytes of one file, so that the program
# carries the file with it wherever it runs from.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -P embed_bytes.cmake
# defines `extern const unsigned char <name>[]` and `extern const size_t <name>_size`.
foreach(variable INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_bytes.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line keeps the generated file readable in a diff or a debugger.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${input_name} by embed_bytes.cmake; do not edit.\n"
     "#include <cstddef>\n\n"
     "extern const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n"
     "extern const size_t ${SYMBOL}_size = ${size};\n")
# Only a changed file is replaced, so an unchanged icon never forces a rebuild.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
