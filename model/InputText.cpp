/*
 * Turns raw bytes and typed text into checked values. Bytes become a juce::String only when they
 * form valid UTF-8 with no zero byte. Decimal, integer and hex text is parsed by hand, with caps
 * on the digit count and a range check. Every function returns std::nullopt on failure instead of
 * a partial result. parseInteger and parseDecimal first strip ASCII blanks from both ends, while
 * parseHex reads a fixed window of characters without trimming.
 */
#include "model/InputText.h"

#include <cmath>

namespace dorva::inputtext
{

bool isValidUtf8 (const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*> (data);
    size_t i = 0;
    while (i < size)
    {
        const uint8_t b = p[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        int more = 0;
        // lowest is the smallest code point that needs this many bytes; a smaller decoded value is
        // an overlong form.
        uint32_t lowest = 0, code = 0;
        if (b >= 0xC2 && b <= 0xDF)
        {
            more = 1;
            lowest = 0x80;
            code = b & 0x1Fu;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            more = 2;
            lowest = 0x800;
            code = b & 0x0Fu;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            more = 3;
            lowest = 0x10000;
            code = b & 0x07u;
        }
        else
        {
            return false; // a continuation byte first, C0/C1 (always overlong) or F5 and above
        }
        // Written as a subtraction so that i + more can't overflow. Fewer than more bytes left
        // after the lead byte means a cut-off sequence.
        if (size - i <= (size_t) more)
            return false;
        for (int k = 1; k <= more; ++k)
        {
            const uint8_t c = p[i + (size_t) k];
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3Fu);
        }
        // E0 80 80 decodes to 0 and is rejected as overlong, and ED A0 80 decodes to 0xD800, a
        // surrogate, and is rejected. E2 82 AC decodes to 0x20AC and passes.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += (size_t) more + 1;
    }
    return true;
}

std::optional<juce::String> fromUtf8 (const void* data, size_t size, bool dropByteOrderMark)
{
    const auto* p = static_cast<const uint8_t*> (data);
    // Empty input yields an empty string even with a null pointer, so the null check below applies
    // only to non-empty data.
    if (size == 0)
        return juce::String();
    // The cap keeps the later cast of size to int for fromUTF8 from overflowing.
    if (p == nullptr || size > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;
    if (dropByteOrderMark && size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    {
        p += 3;
        size -= 3;
    }
    // A zero byte would end the text early in JUCE's String and hide what follows it.
    if (std::memchr (p, 0, size) != nullptr || ! isValidUtf8 (p, size))
        return std::nullopt;
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) size);
}

namespace
{
// The text between leading and trailing blanks (spaces, tabs, line ends), in ASCII only.
juce::String withoutBlanks (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    size_t start = 0, end = std::strlen (raw);
    auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Bytes of multibyte characters are 0x80 or above and never match a blank, so trimming never
    // splits a character.
    while (start < end && blank (raw[start]))
        ++start;
    while (end > start && blank (raw[end - 1]))
        --end;
    return juce::String::fromUTF8 (raw + start, (int) (end - start));
}
} // namespace

std::optional<int64_t> parseInteger (const juce::String& text, int64_t minimum, int64_t maximum)
{
    const auto trimmed = withoutBlanks (text);
    const char* s = trimmed.toRawUTF8();
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    int64_t value = 0;
    int digits = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
    {
        // At most ten digits keeps value below 10^10, well inside int64_t. Leading zeros count
        // too, so 00000000001 is rejected.
        if (++digits > 10)
            return std::nullopt;
        value = value * 10 + (*s - '0');
    }
    // Only digits may follow the sign, so "+" alone or "12a" fails.
    if (digits == 0 || *s != 0)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal (const juce::String& text, double minimum, double maximum)
{
    const auto trimmed = withoutBlanks (text);
    const char* s = trimmed.toRawUTF8();
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    double whole = 0.0, fraction = 0.0, scale = 1.0;
    int wholeDigits = 0, fractionDigits = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
    {
        // Up to nine digits are allowed on each side of the point; a tenth makes the text invalid.
        if (++wholeDigits > 9)
            return std::nullopt;
        whole = whole * 10.0 + (*s - '0');
    }
    if (*s == '.')
    {
        for (++s; *s >= '0' && *s <= '9'; ++s)
        {
            if (++fractionDigits > 9)
                return std::nullopt;
            scale /= 10.0;
            fraction += (*s - '0') * scale;
        }
    }
    // At least one digit on either side is required, so "5." and ".5" pass but "." alone fails.
    if (wholeDigits + fractionDigits == 0 || *s != 0)
        return std::nullopt;
    double value = whole + fraction;
    if (negative)
        value = -value;
    // Written as a negated conjunction, so a NaN bound makes every value fail.
    if (! (value >= minimum && value <= maximum))
        return std::nullopt;
    return value;
}

std::optional<uint64_t> parseHex (const juce::String& text, int start, int digits)
{
    // digits is capped at 16 because 16 hex digits fill all 64 bits of the result.
    if (start < 0 || digits <= 0 || digits > 16)
        return std::nullopt;
    const char* raw = text.toRawUTF8();
    const size_t length = std::strlen (raw);
    // There is no trimming here: the whole window from start to start + digits - 1 must lie inside
    // the text.
    if ((size_t) start + (size_t) digits > length)
        return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i)
    {
        const char c = raw[(size_t) start + (size_t) i];
        int v = 0;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return std::nullopt;
        // "1aF" read from 0 with 3 digits gives 0x1AF, which is 431.
        value = (value << 4) | (uint64_t) v;
    }
    return value;
}

} // namespace dorva::inputtext
