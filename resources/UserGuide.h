#pragma once

#include <cstddef>

namespace dorva
{

// The user guide as one self-contained HTML page (UTF-8, no pictures, no outside references),
// compiled into the program so that help works without the Internet. It is the users' part of
// README.md, written into resources/user-guide.html by scripts/user-guide.
const char* userGuideHtml();     // NUL-terminated
std::size_t userGuideHtmlSize(); // bytes, without the NUL

} // namespace dorva
