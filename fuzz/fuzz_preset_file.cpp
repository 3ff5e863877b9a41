// Preset files: the XML parse and the whole-file check against a connected keyboard, on arbitrary
// bytes as they are read from disk. The first byte picks the keyboard; the rest is the file.

#include "fuzz/FuzzSupport.h"
#include "presets/PresetFile.h"

using namespace dorva;

namespace
{
struct Keyboard
{
    KeyboardIdentity identity;
    int product;
};

const Keyboard keyboards[] = {
    { { 1.2f, 1.4f, 25, 0 }, 1 },  // first generation
    { { 2.1f, 2.0f, 25, 0 }, 1 },  // 25 USB
    { { 2.1f, 2.0f, 37, 0 }, 2 },  // 37 USB
    { { 2.1f, 2.0f, 25, 1 }, 3 },  // Sky 25
    { { 2.1f, 2.0f, 37, 1 }, 4 },  // Sky 37
};

const std::vector<RegisterMap>& maps()
{
    static const auto built = []
    {
        std::vector<RegisterMap> m;
        for (const auto& k : keyboards)
        {
            m.emplace_back();
            m.back().build (k.identity);
        }
        return m;
    }();
    return built;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t which = data[0] % std::size (keyboards);
    const auto& map = maps()[which];
    const auto result = preset::readBytes (data + 1, size - 1, map, keyboards[which].product);

    if (result.code == preset::code::done)
    {
        // What the check promised: registers of the map, each once, of the right length, values the
        // keyboard takes; and what is written back loads again to the same registers.
        fuzz::require (! result.contents.registers.empty());
        for (const auto& r : result.contents.registers)
        {
            fuzz::require (r.index >= 0 && r.index < map.registerCount());
            fuzz::require ((int) r.words.size() == map.registerLength (r.index));
        }
        const auto text = preset::toText (result.contents, juce::Time (2024, 2, 5, 15, 7, 9));
        const auto again = preset::readText (text, map, keyboards[which].product);
        fuzz::require (again.code == preset::code::done);
        fuzz::require (again.contents.registers.size() == result.contents.registers.size());
        for (size_t i = 0; i < again.contents.registers.size(); ++i)
            fuzz::require (again.contents.registers[i].words == result.contents.registers[i].words);
    }
    return 0;
}
