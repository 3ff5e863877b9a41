#include "presets/PresetFile.h"

#include "model/RegisterMigration.h"

#include <set>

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
    if (file == juce::File() || file.isDirectory())
        return code::writeFailed;
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return code::writeFailed;
        out.flush();
        if (out.getStatus().failed())
            return code::writeFailed;
    }
    // A short write (a full disk) is not always reported by the stream: read the copy back.
    juce::MemoryBlock written;
    if (! temp.getFile().loadFileAsData (written) || written != bytes)
        return code::writeFailed;
    return temp.overwriteTargetFileWithTemporary() ? code::done : code::writeFailed;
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
bool isDecimal (const juce::String& s, int maxDigits)
{
    return s.isNotEmpty() && s.length() <= maxDigits && s.containsOnly ("0123456789");
}

bool isHex (const juce::String& s) { return s.containsOnly ("0123456789abcdefABCDEF"); }

// The element after `element` among its parent's children (text between them skipped).
juce::XmlElement* nextElement (juce::XmlElement* element)
{
    auto* e = element->getNextElement();
    while (e != nullptr && e->isTextElement())
        e = e->getNextElement();
    return e;
}

juce::XmlElement* firstElement (juce::XmlElement& parent)
{
    auto* e = parent.getFirstChildElement();
    while (e != nullptr && e->isTextElement())
        e = e->getNextElement();
    return e;
}
} // namespace

ReadResult readText (const juce::String& text, const RegisterMap& map, int productCode)
{
    ReadResult result;
    auto fail = [&result] (int c)
    {
        result.code = c;
        result.contents.registers.clear();
        return result;
    };

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    if (root == nullptr || root->getTagName() != "Preset")
        return fail (code::notAPreset);

    auto* info = firstElement (*root);
    if (info == nullptr || info->getTagName() != "Info")
        return fail (code::badStructure);
    juce::XmlElement* device = nullptr;
    for (auto* e = nextElement (info); e != nullptr; e = nextElement (e))
        if (e->getTagName() == "Device")
        {
            device = e;
            break;
        }
    if (device == nullptr || ! device->hasAttribute ("prodId"))
        return fail (code::badStructure);
    const auto prodId = device->getStringAttribute ("prodId").trim();
    if (! isDecimal (prodId, 9))
        return fail (code::badStructure);

    const int fileProduct = prodId.getIntValue() & 0xFF;
    if (fileProduct != productCode && fileProduct != counterpartProduct (productCode))
    {
        result.detail = "The file was saved from product " + juce::String (fileProduct) + "; this keyboard is "
                        + map.modelName() + " (product " + juce::String (productCode) + ")";
        return fail (code::otherModel);
    }

    auto* params = nextElement (device);
    if (params == nullptr || params->getTagName() != "Params")
        return fail (code::badStructure);

    result.contents.productCode = fileProduct;
    result.contents.firmwareVersion = device->getStringAttribute ("FwVer").getFloatValue();
    result.contents.bootLoaderVersion = device->getStringAttribute ("BlVer").getFloatValue();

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
    for (auto* reg = firstElement (*params); reg != nullptr; reg = nextElement (reg))
    {
        if (reg->getTagName() != "Reg")
            continue;
        if (++elements > map.registerCount())
        {
            result.detail = "More registers than this keyboard has (" + juce::String (map.registerCount()) + ")";
            return fail (code::wrongValue);
        }
        if (reg->getNumAttributes() < 1)
            return fail (code::badStructure);

        const auto name = reg->getAttributeName (0);
        const auto number = name.fromFirstOccurrenceOf ("Reg", false, false);
        if (! name.startsWith ("Reg") || ! isDecimal (number, 3))
            return fail (code::badStructure);
        const int index = number.getIntValue();
        const int length = map.registerLength (index);
        if (index >= map.registerCount() || length <= 0 || ! seen.insert (index).second)
        {
            result.detail = registerfields::registerName (map, index)
                            + (index < map.registerCount() && length > 0 ? ": given twice" : "");
            return fail (code::wrongValue);
        }

        const auto value = reg->getAttributeValue (0);
        if (value.length() != 8 * length || ! isHex (value))
        {
            result.detail = registerfields::registerName (map, index)
                            + (isHex (value) ? ": " + juce::String (value.length()) + " hexadecimal digits, "
                                                   + juce::String (8 * length) + " expected"
                                             : juce::String (": not hexadecimal"));
            return fail (code::wrongValue);
        }

        Register r;
        r.index = index;
        for (int w = 0; w < length; ++w)
            r.words.push_back ((uint32_t) value.substring (8 * w, 8 * w + 8).getHexValue64());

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
    return result;
}

ReadResult readFile (const juce::File& file, const RegisterMap& map, int productCode)
{
    ReadResult result;
    if (! file.existsAsFile())
    {
        result.code = code::cannotOpen;
        return result;
    }
    result.fileBytes = file.getSize();
    if (result.fileBytes > maxFileBytes)
    {
        result.code = code::tooLarge;
        return result;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.code = code::cannotOpen;
        return result;
    }
    auto read = readText (in.readEntireStreamAsString(), map, productCode);
    read.fileBytes = result.fileBytes;
    return read;
}

juce::String displayName (const juce::File& file) { return file.getFileNameWithoutExtension(); }

juce::File withPresetExtension (const juce::File& chosen)
{
    const auto name = chosen.getFileName();
    return name.endsWithIgnoreCase (extension) ? chosen : chosen.getSiblingFile (name + extension);
}

} // namespace dorva::preset
