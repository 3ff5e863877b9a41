// Preset files: the XML parse and the whole-file check against a connected keyboard, on arbitrary
// bytes as they are read from disk, and the load of every file the check accepts into a simulated
// keyboard. The first byte picks the keyboard; the rest is the file.

#include "fuzz/FuzzSupport.h"
#include "link/KeyboardLink.h"
#include "presets/PresetIo.h"
#include "sim/SimulatedRig.h"

using namespace dorva;
using Model = sim::KeyboardSimulator::Model;

namespace
{
struct Keyboard
{
    Model model;
    float firmware, bootLoader;
    KeyboardIdentity identity;
    int product;
};

const Keyboard keyboards[] = {
    { Model::Dorva, 1.2f, 1.4f, { 1.2f, 1.4f, 25, 0 }, 1 },      // first generation
    { Model::Dorva25Usb, 2.1f, 2.0f, { 2.1f, 2.0f, 25, 0 }, 1 }, // 25 USB
    { Model::Dorva37Usb, 2.1f, 2.0f, { 2.1f, 2.0f, 37, 0 }, 2 }, // 37 USB
    { Model::DorvaSky25, 2.1f, 2.0f, { 2.1f, 2.0f, 25, 1 }, 3 }, // Sky 25
    { Model::DorvaSky37, 2.1f, 2.0f, { 2.1f, 2.0f, 37, 1 }, 4 }, // Sky 37
    { Model::Dorva37Usb, 1.5f, 2.0f, { 1.5f, 2.0f, 37, 0 }, 2 }, // 37 USB, a firmware older files migrate from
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
    const auto& keyboard = keyboards[which];
    const auto& map = maps()[which];
    const auto result = preset::readBytes (data + 1, size - 1, map, keyboard.product);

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
        const auto again = preset::readText (text, map, keyboard.product);
        fuzz::require (again.code == preset::code::done);
        fuzz::require (again.contents.registers.size() == result.contents.registers.size());
        for (size_t i = 0; i < again.contents.registers.size(); ++i)
            fuzz::require (again.contents.registers[i].words == result.contents.registers[i].words);

        // And the load: the keyboard confirms every register and holds each word as the check gave it.
        fuzz::initialiseJuce();
        {
            sim::SimulatedRig rig;
            auto& kb = rig.addKeyboard (sim::KeyboardSimulator::Config::of (keyboard.model, keyboard.firmware,
                                                                            keyboard.bootLoader));
            fuzz::require (rig.runUntilIdle());
            fuzz::require (rig.controller->productByte() == keyboard.product);
            int code = -1;
            preset::loadContents (*rig.controller, result.contents, [&code] (int c, int, int) { code = c; });
            rig.runUntilIdle();
            fuzz::require (code == preset::code::done);
            for (const auto& r : result.contents.registers)
                for (size_t w = 0; w < r.words.size(); ++w)
                    fuzz::require (kb.word (r.index, (int) w) == r.words[w]);
        }
        fuzz::drainMessages();
    }
    return 0;
}
