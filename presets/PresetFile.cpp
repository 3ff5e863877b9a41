#include "presets/PresetFile.h"

#include "model/InputText.h"
#include "model/RegisterMigration.h"
#include "platform/RegularFile.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_set>

namespace dorva::preset
{

juce::String savingText (int resultCode)
{
    switch (resultCode)
    {
        case code::done:
        case code::cancelled: return {};
        case code::corruptedLegacy: return "Preset file seems corrupted";
        case code::cannotOpen: return "Unknown preset file error";
        case code::writeFailed: return "Cannot create preset file";
        case code::noKeyboard: return "No Dorva connected";
        case code::notAPreset:
        case code::badStructure: return "Preset file seems corrupted";
        case code::otherModel:
        case code::wrongValue: return "Preset file is not compatible with the connected device";
        case code::notRead: return "The settings could not be read from the keyboard: nothing was saved.";
        default: return "Unknown preset file error";
    }
}

juce::String loadingText (int resultCode)
{
    switch (resultCode)
    {
        case code::done:
        case code::cancelled: return {};
        case code::corruptedLegacy: return "Preset file seems corrupted";
        case code::cannotOpen: return "Cannot open preset file";
        case code::writeFailed: return "Unknown preset file error";
        case code::noKeyboard: return "No Dorva connected";
        case code::notAPreset:
        case code::badStructure: return "Preset file seems corrupted";
        case code::otherModel:
        case code::wrongValue: return "Preset file is not compatible with the connected device";
        case code::partlyWritten: return "The preset was not completely written to the keyboard";
        case code::tooLarge: return "Preset file is too large";
        default: return "Unknown preset file error";
    }
}

juce::String loadingMessage (const ReadResult& result)
{
    if (result.code == code::tooLarge)
        return "Preset file is too large (" + juce::String ((result.fileBytes + 1023) / 1024) + " KB; at most "
               + juce::String (maxFileBytes / 1024) + " KB)";
    const auto text = loadingText (result.code);
    return result.detail.isNotEmpty() && text.isNotEmpty() ? text + "\n" + result.detail : text;
}

juce::String partlyWrittenText (int written, int total, bool backupKept)
{
    juce::String text = written == 0 ? "No register of the preset was written; the keyboard keeps its previous settings."
                                     : juce::String (written) + " of " + juce::String (total)
                                           + " registers written; the keyboard now holds a mix.";
    if (backupKept && written > 0)
        text << " A backup taken before the load can be restored from the device tab.";
    return text;
}

juce::String formatDate (juce::Time t)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const int hour = t.getHours();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return juce::String (t.getDayOfMonth()) + " " + months[juce::jlimit (0, 11, t.getMonth())] + " "
           + juce::String (t.getYear()) + " " + juce::String (hour12) + ":"
           + juce::String::formatted ("%02d:%02d", t.getMinutes(), t.getSeconds()) + (hour < 12 ? "am" : "pm");
}

juce::String toText (const Contents& contents, juce::Time savedAt)
{
    juce::XmlElement root ("Preset");
    auto* info = root.createNewChildElement ("Info");
    info->setAttribute ("Date", formatDate (savedAt));
    info->setAttribute ("AppVer", appVersion);
    auto* device = root.createNewChildElement ("Device");
    device->setAttribute ("prodId", contents.productCode);
    device->setAttribute ("FwVer", juce::String::formatted ("%.1f", (double) contents.firmwareVersion));
    device->setAttribute ("BlVer", juce::String::formatted ("%.1f", (double) contents.bootLoaderVersion));
    auto* params = root.createNewChildElement ("Params");
    for (const auto& reg : contents.registers)
    {
        juce::String value;
        value.preallocateBytes (reg.words.size() * 8 + 1);
        for (auto w : reg.words)
            value << juce::String::formatted ("%08X", (unsigned int) w);
        params->createNewChildElement ("Reg")->setAttribute ("Reg" + juce::String (reg.index), value);
    }
    return root.toString(); // UTF-8 declaration, wrapping at 60 columns, CR LF
}

int writeText (const juce::File& file, const juce::String& text)
{
    if (file == juce::File())
        return code::writeFailed;
    // A folder, FIFO or device at that path is refused without being opened; every write error (a
    // full disk) is reported, and the previous file stays until the new one is whole.
    return platform::replaceRegularFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8()).isEmpty()
               ? code::done
               : code::writeFailed;
}

int counterpartProduct (int productCode)
{
    switch (productCode)
    {
        case 1: return 8;
        case 8: return 1;
        case 2: return 9;
        case 9: return 2;
        case 3: return 12;
        case 12: return 3;
        case 4: return 13;
        case 13: return 4;
        default: return 0;
    }
}

namespace
{
// The element after `node` among its parent's children (text, comments and instructions skipped).
pugi::xml_node nextElement (pugi::xml_node node)
{
    auto e = node.next_sibling();
    while (e && e.type() != pugi::node_element)
        e = e.next_sibling();
    return e;
}

pugi::xml_node firstElement (pugi::xml_node parent)
{
    auto e = parent.first_child();
    while (e && e.type() != pugi::node_element)
        e = e.next_sibling();
    return e;
}

// A value as text; empty when it is not UTF-8 (a character reference may stand for a code point
// that has no UTF-8 form, and the parser writes it anyway).
juce::String utf8 (const char* text)
{
    return inputtext::fromUtf8 (text, std::strlen (text)).value_or (juce::String());
}

bool isHex (const char* s, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (! std::isxdigit ((unsigned char) s[i]))
            return false;
    return true;
}

bool isXmlChar (uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// What the parser lets through but XML does not allow: control characters, and character references
// to them or beyond Unicode (`&#0;` would cut a value short where it is read as a C string).
bool hasForbiddenCharacters (const char* text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = (unsigned char) text[i];
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return true;
        if (byte != '&' || i + 1 >= size || text[i + 1] != '#')
            continue;
        size_t j = i + 2;
        const bool hex = j < size && text[j] == 'x';
        if (hex)
            ++j;
        uint32_t value = 0;
        size_t digits = 0;
        for (; j < size; ++j, ++digits)
        {
            const auto c = (unsigned char) text[j];
            if (! (hex ? std::isxdigit (c) : std::isdigit (c)))
                break;
            const auto digit = (uint32_t) (std::isdigit (c) ? c - '0' : std::tolower (c) - 'a' + 10);
            value = value > 0x10FFFFu ? value : value * (hex ? 16u : 10u) + digit; // stops growing past Unicode
        }
        if (digits == 0 || j >= size || text[j] != ';' || ! isXmlChar (value))
            return true;
        i = j;
    }
    return false;
}

// True when some element of the document names an attribute twice (the parser keeps both). The
// walk follows the tree's links, without recursion.
bool hasRepeatedAttribute (const pugi::xml_document& document)
{
    std::unordered_set<std::string_view> names;
    for (auto node = document.first_child(); node;)
    {
        if (node.type() == pugi::node_element && node.first_attribute() != node.last_attribute())
        {
            names.clear();
            for (auto a = node.first_attribute(); a; a = a.next_attribute())
                if (! names.insert (a.name()).second)
                    return true;
        }
        if (node.first_child())
        {
            node = node.first_child();
            continue;
        }
        while (node && ! node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return false;
}

// One element at the top and no text beside it (the parser accepts more); comments, processing
// instructions and white space may stand around it.
bool hasOneRootOnly (const pugi::xml_document& document)
{
    int elements = 0;
    for (auto node = document.first_child(); node; node = node.next_sibling())
    {
        if (node.type() == pugi::node_element)
            ++elements;
        else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return false;
    }
    return elements == 1;
}
} // namespace

ReadResult readBytes (const void* data, size_t size, const RegisterMap& map, int productCode)
{
    ReadResult result;
    auto fail = [&result] (int c)
    {
        result.code = c;
        result.contents.registers.clear();
        return result;
    };

    // Text that is not UTF-8 is not a preset. The parser builds its tree without recursion, expands
    // no declared entities and stops at the end of the buffer, so no file can make it hang or run
    // out of stack; the text is checked first so that every string taken from it is valid.
    if (size > (size_t) maxFileBytes || ! inputtext::isValidUtf8 (data, size)
        || hasForbiddenCharacters (static_cast<const char*> (data), size))
        return fail (code::notAPreset);
    pugi::xml_document document;
    // Parsed as a fragment so that text beside the root is kept as a node (and then refused) instead
    // of being skipped.
    if (size == 0
        || ! document.load_buffer (data, size, pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)
        || ! hasOneRootOnly (document) || hasRepeatedAttribute (document))
        return fail (code::notAPreset);
    const auto root = document.document_element();
    if (! root || std::strcmp (root.name(), "Preset") != 0)
        return fail (code::notAPreset);

    const auto info = firstElement (root);
    if (! info || std::strcmp (info.name(), "Info") != 0)
        return fail (code::badStructure);
    pugi::xml_node device;
    for (auto e = nextElement (info); e; e = nextElement (e))
        if (std::strcmp (e.name(), "Device") == 0)
        {
            device = e;
            break;
        }
    if (! device || ! device.attribute ("prodId"))
        return fail (code::badStructure);
    const auto prodIdText = utf8 (device.attribute ("prodId").value()).trim();
    const auto prodId = prodIdText.containsOnly ("0123456789") ? inputtext::parseInteger (prodIdText, 0, 999999999)
                                                               : std::nullopt;
    if (! prodId)
        return fail (code::badStructure);

    // A product code is one byte: a larger number is no product of this keyboard, not its low byte.
    const int fileProduct = (int) *prodId;
    if (fileProduct != productCode && fileProduct != counterpartProduct (productCode))
    {
        result.detail = "The file was saved from product " + juce::String (fileProduct) + "; this keyboard is "
                        + map.modelName() + " (product " + juce::String (productCode) + ")";
        return fail (code::otherModel);
    }

    const auto params = nextElement (device);
    if (! params || std::strcmp (params.name(), "Params") != 0)
        return fail (code::badStructure);

    // Informative only: a version that is not a plain number reads as 0.
    auto version = [&device] (const char* name)
    { return (float) inputtext::parseDecimal (utf8 (device.attribute (name).value()), 0.0, 100.0).value_or (0.0); };
    result.contents.productCode = fileProduct;
    result.contents.firmwareVersion = version ("FwVer");
    result.contents.bootLoaderVersion = version ("BlVer");

    // Registers this keyboard transfers; others of its map (a curve index the firmware only reports)
    // are checked for form but neither shown nor written.
    const auto list = map.fullReadList();
    const std::set<int> transferred (list.begin(), list.end());
    // The keyboard the file was saved from: the same model, perhaps an older firmware.
    auto savedFrom = map.identity();
    savedFrom.firmwareVersion = result.contents.firmwareVersion;
    savedFrom.bootLoaderVersion = result.contents.bootLoaderVersion;
    std::set<int> seen;
    int elements = 0;
    for (auto reg = firstElement (params); reg; reg = nextElement (reg))
    {
        // Only registers: anything else in the list would be left out of the load without a word.
        if (std::strcmp (reg.name(), "Reg") != 0)
            return fail (code::badStructure);
        if (++elements > map.registerCount())
        {
            result.detail = "More registers than this keyboard has (" + juce::String (map.registerCount()) + ")";
            return fail (code::wrongValue);
        }
        const auto attribute = reg.first_attribute();
        if (! attribute)
            return fail (code::badStructure);

        // "Reg" and one to three decimal digits.
        const char* name = attribute.name();
        const size_t nameLength = std::strlen (name);
        if (nameLength < 4 || nameLength > 6 || std::strncmp (name, "Reg", 3) != 0
            || std::strspn (name + 3, "0123456789") != nameLength - 3)
            return fail (code::badStructure);
        const int index = std::atoi (name + 3); // at most three digits
        // One value per element, and nothing inside it: a second one would be left unread.
        if (const auto second = attribute.next_attribute(); second || reg.first_child())
        {
            result.detail = registerfields::registerName (map, index)
                            + (second ? ": a second value in the same element (" + utf8 (second.name()) + ")"
                                      : juce::String (": content inside the element"));
            return fail (code::badStructure);
        }
        const int length = map.registerLength (index);
        if (index >= map.registerCount() || length <= 0 || ! seen.insert (index).second)
        {
            result.detail = registerfields::registerName (map, index)
                            + (index < map.registerCount() && length > 0 ? ": given twice" : "");
            return fail (code::wrongValue);
        }

        const char* value = attribute.value();
        const size_t valueLength = std::strlen (value);
        if (valueLength != (size_t) (8 * length) || ! isHex (value, valueLength))
        {
            const bool hex = isHex (value, valueLength);
            result.detail = registerfields::registerName (map, index)
                            + (hex ? ": " + juce::String ((int) valueLength) + " hexadecimal digits, "
                                         + juce::String (8 * length) + " expected"
                                   : juce::String (": not hexadecimal"));
            return fail (code::wrongValue);
        }

        Register r;
        r.index = index;
        const auto hex = utf8 (value);
        for (int w = 0; w < length; ++w)
            r.words.push_back ((uint32_t) inputtext::parseHex (hex, 8 * w, 8).value_or (0));

        if (transferred.count (index) == 0)
        {
            ++result.ignored;
            continue;
        }
        if (registerfields::migrateFromOlder (map, savedFrom, index, r.words.data(), length))
            ++result.migrated;
        // A value the keyboard would refuse would stop the writes half-way: refuse the file instead.
        if (map.checkRegisterValue (index, r.words.data(), length).code != 0)
        {
            result.detail = registerfields::refusalText (map, index, r.words.data(), length);
            return fail (code::wrongValue);
        }
        result.contents.registers.push_back (std::move (r));
    }
    // A preset that brings nothing for this keyboard loads nothing: it must not be reported as loaded.
    if (result.contents.registers.empty())
        return fail (elements == 0 ? code::badStructure : code::wrongValue);
    return result;
}

ReadResult readText (const juce::String& text, const RegisterMap& map, int productCode)
{
    return readBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), map, productCode);
}

ReadResult readFile (const juce::File& file, const RegisterMap& map, int productCode)
{
    // Only a regular file is opened, and never waited on: a FIFO, device or folder (or a link to one)
    // is not a preset. At most one byte past the cap is read, so a file that grows is still refused.
    ReadResult result;
    auto read = platform::readRegularFile (file, (size_t) maxFileBytes);
    switch (read.outcome)
    {
        case platform::ReadOutcome::ok: break;
        case platform::ReadOutcome::notRegular: result.code = code::notAPreset; return result;
        case platform::ReadOutcome::tooLarge:
            result.code = code::tooLarge;
            result.fileBytes = juce::jmax ((juce::int64) maxFileBytes + 1, file.getSize());
            return result;
        case platform::ReadOutcome::missing:
        case platform::ReadOutcome::unreadable: result.code = code::cannotOpen; return result;
    }
    // A UTF-8 byte-order mark is allowed in front of the document.
    const auto* data = static_cast<const uint8_t*> (read.data.getData());
    size_t size = read.data.getSize();
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    {
        data += 3;
        size -= 3;
    }
    auto checked = readBytes (data, size, map, productCode);
    checked.fileBytes = (juce::int64) read.data.getSize();
    return checked;
}

juce::String displayName (const juce::File& file) { return file.getFileNameWithoutExtension(); }

juce::File withPresetExtension (const juce::File& chosen)
{
    const auto name = chosen.getFileName();
    return name.endsWithIgnoreCase (extension) ? chosen : chosen.getSiblingFile (name + extension);
}

} // namespace dorva::preset
