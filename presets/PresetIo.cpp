#include "presets/PresetIo.h"

#include "link/MidiController.h"

namespace dorva::preset
{

Contents currentContents (MidiController& link)
{
    Contents contents;
    const auto& id = link.identity();
    contents.productCode = link.productByte();
    contents.firmwareVersion = id.firmwareVersion;
    contents.bootLoaderVersion = id.bootLoaderVersion;
    const auto& map = link.registerMap();
    for (auto index : map.fullReadList())
    {
        const int length = link.writeRegister (index, false); // the owner refreshes the image slot
        const auto& slot = link.imageSlot (index);
        Register r;
        r.index = index;
        for (int w = 0; w < length; ++w)
            r.words.push_back ((uint32_t) slot[(size_t) w]);
        contents.registers.push_back (std::move (r));
    }
    return contents;
}

int writePresetFile (MidiController& link, const juce::File& file, juce::Time savedAt)
{
    if (! link.isKeyboardConnected())
        return code::noKeyboard;
    return writeText (file, toText (currentContents (link), savedAt));
}

int readPresetFile (MidiController& link, const juce::File& file)
{
    if (! link.isKeyboardConnected())
        return code::noKeyboard;
    const auto result = readFile (file, link.registerMap(), link.productByte());
    if (result.code != code::done)
        return result.code;

    std::vector<uint8_t> queue;
    for (const auto& reg : result.contents.registers)
    {
        std::array<uint32_t, RegisterMap::maxWords> words;
        words.fill (0xFFFFFFFFu);
        std::copy (reg.words.begin(), reg.words.end(), words.begin());
        link.applyRegister (reg.index, words.data(), (int) reg.words.size());
        queue.push_back ((uint8_t) reg.index);
    }
    if (! queue.empty())
        link.startWrite (queue); // each register's words are collected again from its owner
    return code::done;
}

} // namespace dorva::preset
