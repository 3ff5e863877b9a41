#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dorva
{

// Checks for text that comes from outside the program (the network, a file, the keyboard). Bytes
// become a juce::String only once they are known to be valid UTF-8: JUCE's String reads a broken
// sequence past its own buffer. Numbers are read here too, with their ranges, because JUCE's
// parsers overflow on long digit strings and convert out-of-range doubles to float.
namespace inputtext
{

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8 (const void* data, size_t size);

// The text, or nothing when the bytes are not valid UTF-8 or hold a zero byte. A leading UTF-8
// byte-order mark is dropped when `dropByteOrderMark` is set.
std::optional<juce::String> fromUtf8 (const void* data, size_t size, bool dropByteOrderMark = false);

// A whole decimal integer: optional blanks around, an optional sign, at most 10 digits, within
// [minimum, maximum]. Anything else (no digits, other characters, out of range) gives nothing.
std::optional<int64_t> parseInteger (const juce::String& text, int64_t minimum, int64_t maximum);

// A whole decimal number in plain notation ("2.4", "-1", ".5", "3."; blanks around allowed): at
// most 9 digits before and 9 after the point, within [minimum, maximum]. No exponent, no hex, no
// "inf" or "nan".
std::optional<double> parseDecimal (const juce::String& text, double minimum, double maximum);

// Exactly `digits` hexadecimal digits from byte `start` of the UTF-8 text (no sign, no blanks), as an unsigned
// value; nothing when they are not all hexadecimal or the text is too short. digits <= 16.
std::optional<uint64_t> parseHex (const juce::String& text, int start, int digits);

} // namespace inputtext
} // namespace dorva
