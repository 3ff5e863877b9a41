// Writes the fuzz targets' seed corpora: valid inputs made by the program and the simulator (a
// session's replies, preset files, server replies, firmware and module images), plus the inputs
// that once hung or crashed the program. Run once and commit: fuzz_make_seeds fuzz/corpus

#include "fuzz/FuzzSupport.h"
#include "link/SysEx.h"
#include "presets/PresetFile.h"
#include "sim/FirmwareImages.h"
#include "sim/ModuleImages.h"
#include "sim/SimulatedRig.h"

#include <iostream>

using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
// The corpus folder, set in main before any seed is written; each fuzz target gets a subfolder of
// its own under it.
juce::File root;

// Creates the target's folder if needed, then replaces any earlier file of that name, so running
// again overwrites the seeds.
void write (const juce::String& target, const juce::String& name, const std::vector<uint8_t>& bytes)
{
    const auto folder = root.getChildFile (target);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
}

// Text seeds are written as their UTF-8 bytes with no terminating nul; string literals below reach
// this overload through juce::String.
void write (const juce::String& target, const juce::String& name, const juce::String& text)
{
    write (target, name, std::vector<uint8_t> (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8()));
}

std::vector<uint8_t> textBytes (const juce::String& t)
{
    return std::vector<uint8_t> (t.toRawUTF8(), t.toRawUTF8() + t.getNumBytesAsUTF8());
}

// Appends tail to a copy of head; for example, with ({ 3, 3, 0, 0 }, image) gives the four header
// bytes followed by the image.
std::vector<uint8_t> with (std::vector<uint8_t> head, const std::vector<uint8_t>& tail)
{
    head.insert (head.end(), tail.begin(), tail.end());
    return head;
}

// A session of the link target: the phase and keyboard, then every reply the simulated keyboard
// sent in that phase as a message step, with a tick after each.
void linkSeed (const juce::String& name, int phase, Model model, bool quiet)
{
    std::vector<std::vector<uint8_t>> replies;
    {
        SimulatedRig rig;
        rig.addKeyboard (KeyboardSimulator::Config::of (model, model == Model::Dorva ? 1.2f : 2.1f,
                                                        model == Model::Dorva ? 1.4f : 2.0f));
        // Phase 0 records from the first tick, so the identification is kept; the other phases
        // start recording only once the rig is idle. Only keyboard-to-host messages shorter than
        // 256 bytes are kept, because each one's length is stored in a single seed byte.
        bool recording = phase == 0;
        rig.ports.setTrafficLog ([&] (bool toDevice, const juce::MidiMessage& m)
        {
            if (recording && ! toDevice && m.getRawDataSize() < 256)
                replies.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        });
        rig.tick();
        rig.runUntilIdle();
        recording = true;
        // Phase 1 starts a full read; phase 2 starts programming a firmware image of version 2.4
        // with boot loader 2.0, using the keyboard's own serial number.
        if (phase == 1)
            rig.controller->startFullRead();
        else if (phase == 2)
            rig.controller->startFirmwareProgramming (firmware::buildImage (model, 2.4f, 2.0f),
                                                      rig.controller->identity().serialNumber);
        // At most 40 ticks; the 200-reply limit is checked only between ticks, so one tick can
        // take the count past it.
        for (int i = 0; i < 40 && replies.size() < 200; ++i)
            rig.tick();
        rig.ports.setTrafficLog ({});
    }
    // Four header bytes: phase, model, a zero byte and the quiet flag. Each reply then adds a step
    // byte 2, its length, its bytes and a 0; a 10-byte reply adds 13 bytes.
    std::vector<uint8_t> seed { (uint8_t) phase, (uint8_t) model, 0, (uint8_t) (quiet ? 1 : 0) };
    for (const auto& r : replies)
    {
        seed.push_back (2);
        seed.push_back ((uint8_t) r.size());
        seed.insert (seed.end(), r.begin(), r.end());
        seed.push_back (0);
    }
    write ("fuzz_link_receive", name, seed);
}

// Sends one Bluetooth-module request straight to a fresh simulated keyboard and returns the last
// message it sent to the host; the log is set only after the rig is idle, so identification
// traffic is left out.
std::vector<uint8_t> bluetoothReply (Model model, uint8_t requestCode)
{
    std::vector<uint8_t> reply;
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (model));
    rig.runUntilIdle();
    rig.ports.setTrafficLog ([&] (bool toDevice, const juce::MidiMessage& m)
    {
        if (! toDevice)
            reply.assign (m.getRawData(), m.getRawData() + m.getRawDataSize());
    });
    std::vector<uint8_t> request (sysex::header.begin(), sysex::header.end());
    request.push_back (sysex::product::bluetoothModule);
    request.push_back (requestCode);
    // The request goes to the simulator directly, not through the controller; because the log is
    // cleared on the next line without a tick, only a reply sent during this call is captured.
    kb.receiveFromHost (juce::MidiMessage::createSysExMessage (request.data(), (int) request.size()));
    rig.ports.setTrafficLog ({});
    return reply;
}

// Builds the text of a preset file from a simulated keyboard's image: each register in the
// full-read list, with as many words as the register map gives it. The product code is given
// separately from the model, and the fixed timestamp makes the file the same on every run.
juce::String presetOf (Model model, int product)
{
    SimulatedRig rig;
    rig.addKeyboard (KeyboardSimulator::Config::of (model));
    rig.runUntilIdle();
    preset::Contents contents;
    contents.productCode = product;
    contents.firmwareVersion = 2.1f;
    contents.bootLoaderVersion = 2.0f;
    const auto& map = rig.controller->registerMap();
    for (auto index : map.fullReadList())
    {
        preset::Register r;
        r.index = index;
        const auto& slot = rig.controller->imageSlot (index);
        for (int w = 0; w < map.registerLength (index); ++w)
            r.words.push_back ((uint32_t) slot[(size_t) w]);
        contents.registers.push_back (r);
    }
    return preset::toText (contents, juce::Time (2024, 2, 5, 15, 7, 9));
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the corpus folder; anything else prints the usage and exits with 2.
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_make_seeds CORPUS-FOLDER\n";
        return 2;
    }
    // JUCE is initialised before any rig is built, since the simulated rigs rely on JUCE's message
    // manager.
    fuzz::initialiseJuce();
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // Two sessions for each phase (0 identify, 1 full read, 2 programming), with the quiet flag
    // set in one of the first two pairs.
    linkSeed ("identify-37usb", 0, Model::Dorva37Usb, false);
    linkSeed ("identify-quiet-sky25", 0, Model::DorvaSky25, true);
    linkSeed ("fullread-25usb", 1, Model::Dorva25Usb, false);
    linkSeed ("fullread-quiet-dorva", 1, Model::Dorva, true);
    linkSeed ("programming-37usb", 2, Model::Dorva37Usb, false);
    linkSeed ("programming-sky37", 2, Model::DorvaSky37, false);

    write ("fuzz_bluetooth_replies", "info-21", bluetoothReply (Model::DorvaSky25, sysex::request::bluetoothStatus));
    write ("fuzz_bluetooth_replies", "connection-24",
           bluetoothReply (Model::DorvaSky37, sysex::request::bluetoothConnection));
    write ("fuzz_bluetooth_replies", "bootloader-30-status",
           std::vector<uint8_t> { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x0C, 0x41, 0x02, 0x01, 0x09, 0x00, 0xF7 });

    // Preset files: the first byte picks the keyboard of the target's table.
    write ("fuzz_preset_file", "37usb", with ({ 2 }, textBytes (presetOf (Model::Dorva37Usb, 2))));
    // The leading byte 3 matches the preset's product code 3, as 2 does for the 37 USB seed above.
    write ("fuzz_preset_file", "sky25", with ({ 3 }, textBytes (presetOf (Model::DorvaSky25, 3))));
    // The hand-written preset inputs also begin with byte 2, picking the 37 USB keyboard.
    write ("fuzz_preset_file", "hang-pi", "\x02<a><?b?>c");
    write ("fuzz_preset_file", "overread-charref", "\x02<x>&#x");
    write ("fuzz_preset_file", "self-entity",
           "\x02<!DOCTYPE Preset [<!ENTITY a \"x&a;\">]><Preset><Info/><Device prodId=\"2\"/><Params>&a;</Params></Preset>");
    write ("fuzz_preset_file", "huge-version",
           "\x02<Preset><Info/><Device prodId=\"2\" FwVer=\"1e999\" BlVer=\"99999999999999999999\"/><Params/></Preset>");
    // Files once accepted but not loaded as written (now written exactly, or refused).
    write ("fuzz_preset_file", "options-channel",
           "\x02<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg45=\"00000219\"/></Params></Preset>");
    write ("fuzz_preset_file", "assignment-high-bits",
           "\x02<Preset><Info/><Device prodId=\"2\"/><Params>"
           "<Reg Reg60=\"7F020135ABCDEF05\"/></Params></Preset>");
    write ("fuzz_preset_file", "two-values",
           "\x02<Preset><Info/><Device prodId=\"2\"/><Params>"
           "<Reg Reg53=\"00000284\" Reg54=\"00000000\"/></Params></Preset>");
    write ("fuzz_preset_file", "product-258",
           "\x02<Preset><Info/><Device prodId=\"258\"/><Params><Reg Reg47=\"00000050\"/></Params></Preset>");
    write ("fuzz_preset_file", "after-root",
           "\x02<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg47=\"00000050\"/></Params></Preset>"
           "<Preset/>");
    write ("fuzz_preset_file", "attribute-twice",
           "\x02<Preset><Info/><Device prodId=\"2\" prodId=\"4\"/><Params>"
           "<Reg Reg47=\"00000050\"/></Params></Preset>");
    write ("fuzz_preset_file", "nul-reference",
           "\x02<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg47=\"0000&#0;0050\"/></Params></Preset>");

    // Update-server replies.
    write ("fuzz_update_replies", "firmware-info",
           "<input type=\"hidden\" id=\"newFwInfos\" value=\"2.4|a||fix|48900|12\" />");
    write ("fuzz_update_replies", "firmware-info-bare", "2.4|info|Faster scanning|48900|201");
    write ("fuzz_update_replies", "usage-log",
           "<input id=\"mustUpdateApp\" value=\"no\" /><input id=\"newAppAvailable\" value=\"yes\" />");
    write ("fuzz_update_replies", "address", "http://127.0.0.1:8080/update");
    // Written as raw bytes so that the lone 0x80 reaches the file unchanged instead of passing
    // through a juce::String.
    write ("fuzz_update_replies", "windows-1252", std::vector<uint8_t> { '2', '.', '4', '|', 'a', '|', 0x80, '|', '1', '|', '2' });

    // Images: header (flags 3: length and checksum announced as the download's; boot loader 2.0,
    // version 2.4), then the download.
    write ("fuzz_firmware_image", "image-37usb",
           with ({ 3, 3, 0, 0 }, firmware::buildImage (Model::Dorva37Usb, 2.4f, 2.0f)));
    write ("fuzz_firmware_image", "image-dorva-bl14",
           with ({ 3, 0, 0, 0 }, firmware::buildImage (Model::Dorva, 2.4f, 1.4f)));
    write ("fuzz_firmware_image", "refusal", with ({ 3, 3, 0, 0 }, textBytes ("ERROR:FILE_FW_DOES_NOT_EXIST_ON_SERVER")));
    write ("fuzz_module_image", "module-16", with ({ 3, 0, 0, 0 }, makeModuleImage (37, 1, 6, 4000)));
    write ("fuzz_module_image", "refusal", with ({ 3, 0, 0, 0 }, textBytes ("ERROR:FILE_USER_DOES_NOT_EXIST_ON_SERVER")));

    // Strokes: column and row pairs.
    write ("fuzz_stroke", "three-points", std::vector<uint8_t> { 10, 107, 50, 27, 100, 87 });
    write ("fuzz_stroke", "ends", std::vector<uint8_t> { 0, 127, 127, 0 });
    std::vector<uint8_t> line;
    // 128 pairs running from (0, 127) to (127, 0): 256 bytes in all.
    for (int i = 0; i < 128; ++i)
        line.insert (line.end(), { (uint8_t) i, (uint8_t) (127 - i) });
    write ("fuzz_stroke", "complete-line", line);

    // Assignment records: keyboard, then (control, two words) steps of the default records.
    std::vector<uint8_t> records { 2, 0, 0x11, 0x01, 0, 0, 0, 0, 0, 0 }; // 37 USB; options first
    // Each step is the control byte id + 1 followed by the record's words, each written low byte
    // first; for example, a word 0x00000135 becomes 0x35, 0x01, 0x00, 0x00.
    for (int id : { 0, 12, 37, 39, 41, 43, 44 })
    {
        const auto words = registerFromRecord (defaultRecord (id));
        records.push_back ((uint8_t) (id + 1));
        for (auto w : words)
            for (int b = 0; b < 4; ++b)
                records.push_back ((uint8_t) (w >> (8 * b)));
    }
    write ("fuzz_assignment_records", "defaults", records);

    std::cout << "seeds written to " << root.getFullPathName() << "\n";
    return 0;
}
