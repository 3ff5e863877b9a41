# Writes OUTPUT (a C++ source) defining dorva::FUNCTION() and dorva::FUNCTIONSize() that return the
# bytes of FILE, NUL-terminated, and their count. Run with cmake -P; the build reruns it whenever the
# file changes.

file(READ "${FILE}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${FILE}" NAME)
file(WRITE "${OUTPUT}.new"
"// Generated from resources/${name} by cmake/EmbedText.cmake; do not edit.
#include \"${HEADER}\"

namespace dorva
{
// Unsigned bytes: the text is UTF-8, and bytes above 0x7F do not fit a plain char's initialiser.
static const unsigned char ${FUNCTION}Data[] = {
${bytes}0x00 };

const char* ${FUNCTION}() { return reinterpret_cast<const char*> (${FUNCTION}Data); }
std::size_t ${FUNCTION}Size() { return ${size}; }
} // namespace dorva
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
