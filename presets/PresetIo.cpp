/*
 * Turns the connected keyboard's registers into preset contents, and checked contents back into
 * the keyboard. Saving collects each register of the full-read list through collectRegister, then
 * copies the words it left in the register image. It refuses when the keyboard is gone or some
 * registers are unread; savePresetFile first reads those registers asynchronously. Loading checks
 * the file against the register map and product byte, then waits for the link to be idle. It
 * records what the owners hold, applies every register, and checks that each comes back unchanged,
 * restoring the recorded words on any mismatch. Only then does it start one write of all
 * registers.
 */
#include "presets/PresetIo.h"

#include "link/KeyboardLink.h"

namespace dorva::preset
{

namespace
{
// A register's words as the image holds them after collectRegister.
Register wordsOf (const KeyboardLink& link, int index, int length)
{
    // Copies the first `length` words of the register's image slot. Callers pass collectRegister's
    // return value, so the image is refreshed from the owner before the copy.
    Register r;
    r.index = index;
    const auto& slot = link.imageSlot (index);
    for (int w = 0; w < length; ++w)
        r.words.push_back ((uint32_t) slot[(size_t) w]);
    return r;
}
} // namespace

Contents currentContents (KeyboardLink& link)
{
    Contents contents;
    const auto& id = link.identity();
    // The product code comes from the link's product byte, not from the identity record.
    contents.productCode = link.productByte();
    contents.firmwareVersion = id.firmwareVersion;
    contents.bootLoaderVersion = id.bootLoaderVersion;
    const auto& map = link.registerMap();
    // The contents list registers in full-read-list order.
    for (auto index : map.fullReadList())
        contents.registers.push_back (wordsOf (link, index, link.collectRegister (index))); // from the owner
    return contents;
}

int writePresetFile (KeyboardLink& link, const juce::File& file, juce::Time savedAt)
{
    if (! link.isKeyboardConnected())
        return code::noKeyboard;
    if (! link.unreadRegisters().empty())
        return code::notRead;
    // Both checks above must pass before any text is built, so a refused save writes no file.
    return writeText (file, toText (currentContents (link), savedAt));
}

void savePresetFile (KeyboardLink& link, const juce::File& file, std::function<void (int)> done)
{
    if (! link.isKeyboardConnected())
    {
        if (done)
            done (code::noKeyboard);
        return;
    }
    // `link` is captured by reference and must outlive the read.
    link.readUnreadRegisters ([&link, file, done] (bool complete)
                              {
                                  // The connection is checked again because the keyboard can leave
                                  // during the read. writePresetFile then checks it and the unread
                                  // list a second time.
                                  const int result = ! link.isKeyboardConnected() ? code::noKeyboard
                                                     : complete                   ? writePresetFile (link, file)
                                                                                  : code::notRead;
                                  if (done)
                                      done (result);
                              });
}

void loadContents (KeyboardLink& link, const Contents& contents, LoadFinished finished)
{
    // `total` is fixed before the wait, so every failure report still carries the full register
    // count.
    const int total = (int) contents.registers.size();
    // `contents` is copied into the callback, so the caller's object may be gone before the link
    // is idle.
    link.whenIdle ([&link, contents, finished, total] (bool linkThere)
                   {
                       if (! linkThere || ! link.isKeyboardConnected())
                       {
                           if (finished)
                               finished (code::partlyWritten, 0, total);
                           return;
                       }
                       std::vector<uint8_t> queue;
                       std::vector<Register> before;
                       // These words are what the owners held before the load, kept for the
                       // rollback below.
                       for (const auto& reg : contents.registers)
                           before.push_back (wordsOf (link, reg.index, link.collectRegister (reg.index)));
                       for (const auto& reg : contents.registers)
                       {
                           // Contents must hold at most RegisterMap::maxWords words per register.
                           // Words past a register's own length are filled with all ones.
                           std::array<uint32_t, RegisterMap::maxWords> words;
                           words.fill (0xFFFFFFFFu);
                           std::copy (reg.words.begin(), reg.words.end(), words.begin());
                           link.applyRegister (reg.index, words.data(), (int) reg.words.size());
                           queue.push_back ((uint8_t) reg.index);
                       }
                       // What the write will send is what the owners give back. An owner that cannot
                       // hold a register's words exactly stops the load before anything is sent, and
                       // every owner gets back what it held.
                       for (const auto& reg : contents.registers)
                           if (wordsOf (link, reg.index, link.collectRegister (reg.index)).words != reg.words)
                           {
                               // An owner changed a register's words, for example by clamping one
                               // word. Every register is reapplied with the words collected before
                               // the load, and no write is started.
                               for (const auto& old : before)
                                   link.applyRegister (old.index, old.words.data(), (int) old.words.size());
                               if (finished)
                                   finished (code::wrongValue, 0, total);
                               return;
                           }
                       // Empty contents send nothing and report done with 0 of 0.
                       if (queue.empty())
                       {
                           if (finished)
                               finished (code::done, 0, 0);
                           return;
                       }
                       // Each register's words are collected again from the owner just updated.
                       link.startWrite (queue, [finished, total] (int status, int confirmed)
                                        {
                                            if (finished)
                                                finished (status == 0 && confirmed == total ? code::done
                                                                                              : code::partlyWritten,
                                                          confirmed, total);
                                        });
                   });
}

int readPresetFile (KeyboardLink& link, const juce::File& file, LoadFinished finished)
{
    if (! link.isKeyboardConnected())
        return code::noKeyboard;
    // The whole file is checked before the keyboard is touched, so a rejected file leaves the
    // owners unchanged.
    const auto result = readFile (file, link.registerMap(), link.productByte());
    if (result.code != code::done)
        return result.code;
    // Returning done only means the load was started; how the writes ended reaches `finished`
    // later.
    loadContents (link, result.contents, std::move (finished));
    return code::done;
}

} // namespace preset
