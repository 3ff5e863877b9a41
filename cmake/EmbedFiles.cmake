# Writes OUTPUT_DIR/DorvaImages.h and DorvaImages.cpp holding the bytes of each file in FILES
# (a ';'-separated list) as DorvaImages::<name>_<ext> with its size as <name>_<ext>Size.
# Run with cmake -P; the build reruns it whenever one of the files changes.

set(header "// Generated from resources/ by cmake/EmbedFiles.cmake; do not edit.\n#pragma once\n\nnamespace DorvaImages\n{\n")
set(source "// Generated from resources/ by cmake/EmbedFiles.cmake; do not edit.\n#include \"DorvaImages.h\"\n\nnamespace DorvaImages\n{\n")

foreach(file IN LISTS FILES)
    get_filename_component(name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" id)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
    string(APPEND header "extern const char* const ${id};\nconstexpr int ${id}Size = ${size};\n")
    string(APPEND source "static const unsigned char ${id}Data[] = {\n${bytes}};\nconst char* const ${id} = (const char*) ${id}Data;\n\n")
endforeach()

string(APPEND header "} // namespace DorvaImages\n")
string(APPEND source "} // namespace DorvaImages\n")
file(WRITE "${OUTPUT_DIR}/DorvaImages.h.new" "${header}")
file(WRITE "${OUTPUT_DIR}/DorvaImages.cpp" "${source}")
# Keep the header's date when nothing in it changed, so only the data is recompiled.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT_DIR}/DorvaImages.h.new" "${OUTPUT_DIR}/DorvaImages.h")
