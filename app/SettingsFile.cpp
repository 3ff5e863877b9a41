/*
 * Reads the settings file and the side-key file into this PropertySet, and on each save splits the
 * properties back into those two files. load runs each path through readInto, which parses the
 * file with parse or renames an unusable one aside, and records a FileState that decides whether
 * save may write to that path. mainWritten and sideWritten hold the text believed to be on disk,
 * so save writes a file only when the toXml text for its share differs from it. propertyChanged
 * queues handleAsyncUpdate, which calls save, and the loading flag blocks both while load fills
 * the set.
 */
#include "app/SettingsFile.h"

#include "model/InputText.h"
#include "platform/RegularFile.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

namespace dorva
{

namespace
{
// Multi-byte UTF-8 sequences have every byte at 0x80 or above, so they pass through unchanged. A
// tab (9) becomes "&#9;", which pugixml's attribute whitespace conversion would otherwise turn
// into a space when the file is read back.
void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text)
{
    // Byte by byte over the UTF-8 form: linear, and every control character survives as a reference.
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        switch (c)
        {
            case '&': out << "&amp;"; break;
            case '<': out << "&lt;"; break;
            case '>': out << "&gt;"; break;
            case '"': out << "&quot;"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out << "&#" << (int) c << ";";
                else
                    out.writeByte ((char) c);
        }
    }
}

// A nullopt from fromUtf8 is what parse treats as a failure of the whole file.
std::optional<juce::String> utf8 (const char* text)
{
    return inputtext::fromUtf8 (text, std::strlen (text));
}

// For a file "x.settings" this tries "x.settings.bad-<stamp>", then "-2", "-3" and so on. The
// symlink test is needed because exists() follows links, so a dangling link would look free, and
// rename would replace that link.
juce::File asideName (const juce::File& file, juce::Time now)
{
    const auto base = file.getFileName() + ".bad-" + now.formatted ("%Y-%m-%d_%H-%M-%S");
    auto aside = file.getSiblingFile (base);
    for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = file.getSiblingFile (base + "-" + juce::String (n));
    return aside;
}
} // namespace

// Keys are case-sensitive (PropertySet(false)); nothing is read until load is called.
SettingsFile::SettingsFile (juce::File file, juce::File sideFile, juce::StringArray sideKeys)
    : juce::PropertySet (false),
      mainFile (std::move (file)),
      asideFile (std::move (sideFile)),
      side (std::move (sideKeys))
{
}

// A queued save is cancelled before the final one. failureTold is read before save because a
// failing save may set it itself; a failure already reported is not printed again.
SettingsFile::~SettingsFile()
{
    cancelPendingUpdate();
    const bool toldBefore = failureTold;
    const auto failure = save();
    if (failure.isNotEmpty() && ! toldBefore)
        std::cerr << "Dorva Studio: the settings could not be saved to " << mainFile.getFullPathName() << ": "
                  << failure << "\n";
}

juce::File SettingsFile::defaultLocation (const juce::String& applicationName)
{
    // Only the path: JUCE's PropertiesFile would open and parse the file as soon as it is made.
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.osxLibrarySubFolder = "Application Support";
    options.filenameSuffix = ".settings";
    return options.getDefaultFile();
}

// The extension is replaced, so "DorvaStudio.settings" pairs with "DorvaStudio.after-update" in
// the same folder.
juce::File SettingsFile::sideFileOf (const juce::File& settings)
{
    return settings.withFileExtension (".after-update");
}

// One VALUE element per pair, in the array's order; an empty array still gives an empty PROPERTIES
// element. Equal input gives equal text, which save relies on when it compares against
// mainWritten.
juce::String SettingsFile::toXml (const juce::StringPairArray& values)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (int i = 0; i < values.size(); ++i)
    {
        out << "  <VALUE name=\"";
        writeEscaped (out, values.getAllKeys()[i]);
        out << "\" val=\"";
        writeEscaped (out, values.getAllValues()[i]);
        out << "\"/>\n";
    }
    out << "</PROPERTIES>\n";
    return out.toUTF8();
}

bool SettingsFile::parse (const void* data, size_t size, juce::StringPairArray& values)
{
    // pugixml builds its tree in one pass without recursion and expands no declared entities; the
    // bytes are checked as UTF-8 first so every string taken from the tree is valid.
    if (size == 0 || ! inputtext::isValidUtf8 (data, size))
        return false;
    pugi::xml_document document;
    if (! document.load_buffer (data, size, pugi::parse_default, pugi::encoding_utf8))
        return false;
    // A readable XML file with any other root element counts as damaged.
    const auto root = document.document_element();
    if (! root || std::strcmp (root.name(), "PROPERTIES") != 0)
        return false;

    // Collected in a map and added at once: StringPairArray::set looks each key up in a list.
    std::map<juce::String, juce::String> found;
    // A repeated name keeps its last value; an empty name is skipped without failing the file.
    for (auto e = root.child ("VALUE"); e; e = e.next_sibling ("VALUE"))
    {
        // A name or value that fromUtf8 rejects fails the whole file rather than dropping that
        // entry.
        const auto name = utf8 (e.attribute ("name").value());
        if (! name)
            return false;
        if (name->isEmpty())
            continue;
        // JUCE's writer keeps a value that is itself XML as a child element.
        auto child = e.first_child();
        // Text and comment nodes before the first element are skipped; a VALUE without a child
        // element falls back to its val attribute.
        while (child && child.type() != pugi::node_element)
            child = child.next_sibling();
        std::optional<juce::String> value;
        if (child)
        {
            std::ostringstream text;
            // format_raw prints the subtree without added indentation or newlines.
            child.print (text, "", pugi::format_raw | pugi::format_no_declaration);
            const auto s = text.str();
            value = inputtext::fromUtf8 (s.data(), s.size());
        }
        else
        {
            value = utf8 (e.attribute ("val").value());
        }
        if (! value)
            return false;
        found[*name] = *value;
    }
    // Added only after every entry was accepted, so a failure leaves values as it was.
    values.addMap (found);
    return true;
}

SettingsFile::FileState SettingsFile::readInto (const juce::File& file, juce::StringPairArray& values, juce::Time now)
{
    FileState state;
    // An empty File means no path at all: reported as fine and absent.
    if (file == juce::File())
        return state;
    auto read = platform::readRegularFile (file, sizeLimit);
    switch (read.outcome)
    {
        case platform::ReadOutcome::missing: return state;
        case platform::ReadOutcome::ok:
            state.bytesRead = state.bytesParsed = read.data.getSize();
            if (parse (read.data.getData(), read.data.getSize(), values))
                return state;
            // Nothing from a damaged file is kept; the defaults are used.
            values.clear();
            state.problem = Problem::damaged;
            break;
        case platform::ReadOutcome::tooLarge:
            // The real size is not known once the read stops past the limit.
            state.bytesRead = sizeLimit + 1; // at most
            state.problem = Problem::tooLarge;
            break;
        case platform::ReadOutcome::notRegular: state.problem = Problem::notRegular; break;
        case platform::ReadOutcome::unreadable: state.problem = Problem::unreadable; break;
    }
    // Renamed, never opened: a FIFO or device is moved as it is, and a folder keeps its contents.
    const auto aside = asideName (file, now);
    // A missing file has returned above and is never renamed. If the rename fails, keptAs stays
    // empty, and load then marks that path as not writable for this session.
    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
        state.keptAs = aside;
    return state;
}

juce::String SettingsFile::problemText (const juce::File& file, const FileState& state, bool sideFileProblem) const
{
    juce::String why;
    switch (state.problem)
    {
        case Problem::none: return {};
        case Problem::damaged: why = "is damaged (cut off or not a settings file), so it could not be read"; break;
        case Problem::tooLarge:
            // Shifting by 20 turns bytes into whole MB: sizeLimit (1 << 20) shows as 1.
            why = "is larger than " + juce::String ((int) (sizeLimit >> 20))
                  + " MB, far more than settings ever take, so it was not read";
            break;
        case Problem::notRegular: why = "is not a file (a folder or a device is in its place)"; break;
        case Problem::unreadable: why = "could not be read"; break;
    }
    auto text = juce::String (sideFileProblem ? "The file that keeps the offer to restore your keyboard's settings "
                                                "after a firmware update\n"
                                              : "Your settings file\n")
                + file.getFullPathName() + "\n" + why + ".\n\n";
    // The two endings match load's writability: moved aside means the path is written again later,
    // and left in place means it is not.
    if (state.keptAs != juce::File())
        return text + "It was kept as\n" + state.keptAs.getFullPathName() + "\n\nDorva Studio starts with "
               + (sideFileProblem ? "no such offer." : "its default settings.");
    return text + "It could not be moved aside either, so it was left as it is. Dorva Studio starts with "
           + (sideFileProblem ? "no such offer" : "its default settings") + " and will not save "
           + (sideFileProblem ? "one" : "them") + " in this session.";
}

juce::String SettingsFile::load (juce::Time now)
{
    // loading stays true for the whole call, so the clear() below neither queues a save nor lets
    // save run.
    const juce::ScopedValueSetter<bool> quiet (loading, true);
    juce::StringPairArray mainValues, sideValues;
    mainState = readInto (mainFile, mainValues, now);
    sideState_ = readInto (asideFile, sideValues, now);
    // Writable when the file was fine or absent, or when a bad file was moved out of the way.
    mainWritable = mainState.problem == Problem::none || mainState.keptAs != juce::File();
    sideWritable = sideState_.problem == Problem::none || sideState_.keptAs != juce::File();

    // The side file's keys outrank the same keys in the settings file (where older runs kept them).
    bool sideKeysInMain = false;
    std::map<juce::String, juce::String> merged;
    // sideKeysInMain notes whether the main file still holds a side key, so it gets rewritten
    // without it.
    for (int i = 0; i < mainValues.size(); ++i)
    {
        merged[mainValues.getAllKeys()[i]] = mainValues.getAllValues()[i];
        sideKeysInMain = sideKeysInMain || side.contains (mainValues.getAllKeys()[i]);
    }
    juce::StringPairArray sidePart;
    // Keys in the side file that are not side keys are ignored.
    for (int i = 0; i < sideValues.size(); ++i)
        if (side.contains (sideValues.getAllKeys()[i]))
        {
            merged[sideValues.getAllKeys()[i]] = sideValues.getAllValues()[i];
            sidePart.set (sideValues.getAllKeys()[i], sideValues.getAllValues()[i]);
        }
    clear();
    getAllProperties().addMap (merged);

    // What the files hold now; a file missing or moved aside is written at the next save.
    const bool mainRead = mainState.problem == Problem::none && mainState.bytesRead > 0;
    // parse and save both build their arrays from key-ordered maps, so unchanged settings give the
    // same text here and the first save writes nothing. Leaving the text empty when side keys sit
    // in the main file forces a rewrite.
    mainWritten = mainRead && ! sideKeysInMain ? toXml (mainValues) : juce::String();
    const bool sideRead = sideState_.problem == Problem::none && sideState_.bytesRead > 0;
    sideWritten = sideRead && sidePart.size() > 0 ? toXml (sidePart) : juce::String();
    if (sideRead && sidePart.size() == 0)
        sideWritten = "-"; // a file holding none of the side keys: differs from "", so the next save removes it

    // Both messages are joined into the one text the caller shows.
    auto text = problemText (mainFile, mainState, false);
    const auto sideText = problemText (asideFile, sideState_, true);
    if (sideText.isNotEmpty())
        text += (text.isNotEmpty() ? "\n\n" : "") + sideText;
    return text;
}

juce::String SettingsFile::save()
{
    if (loading)
        return {};
    // A direct call also absorbs a save already queued by propertyChanged.
    cancelPendingUpdate();
    // Split through maps: StringPairArray::set looks each key up in a list.
    std::map<juce::String, juce::String> mainMap, sideMap;
    {
        // The properties are copied under the set's lock so the array does not change while it is
        // split.
        const juce::ScopedLock lock (getLock());
        const auto& all = getAllProperties();
        for (int i = 0; i < all.size(); ++i)
            (side.contains (all.getAllKeys()[i]) ? sideMap : mainMap)[all.getAllKeys()[i]] = all.getAllValues()[i];
    }
    juce::StringPairArray mainPart, sidePart;
    mainPart.addMap (mainMap);
    sidePart.addMap (sideMap);

    juce::String failure;
    auto write = [&failure] (const juce::File& file, const juce::String& text)
    {
        // createDirectory also succeeds when the folder already exists.
        if (! file.getParentDirectory().createDirectory())
        {
            failure = "the folder " + file.getParentDirectory().getFullPathName() + " cannot be made";
            return false;
        }
        const auto reason = platform::replaceRegularFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (reason.isEmpty())
            return true;
        failure = reason;
        return false;
    };

    const auto mainText = toXml (mainPart);
    // mainWritten changes only after a successful write, so a failed write is tried again at the
    // next save even with no new changes.
    if (mainWritable && mainFile != juce::File() && mainText != mainWritten && write (mainFile, mainText))
        mainWritten = mainText;

    // With no side keys set, the side file is removed rather than written empty.
    const auto sideText = sidePart.size() > 0 ? toXml (sidePart) : juce::String();
    if (sideWritable && asideFile != juce::File() && sideText != sideWritten)
    {
        if (sideText.isNotEmpty())
        {
            if (write (asideFile, sideText))
                sideWritten = sideText;
        }
        else if (! asideFile.exists() || (platform::isRegularOrAbsent (asideFile) && asideFile.deleteFile()))
        {
            sideWritten = {};
        }
        else if (failure.isEmpty())
        {
            failure = "the file " + asideFile.getFullPathName() + " cannot be removed";
        }
    }

    if (failure.isEmpty())
    {
        failureTold = false;
        return {};
    }
    // Only the first failure in a row reaches onSaveFailed; later ones are only returned.
    if (! failureTold && onSaveFailed)
    {
        failureTold = true;
        onSaveFailed ("Dorva Studio could not save its settings in\n" + mainFile.getFullPathName() + "\n(" + failure
                      + ").\n\nWhat changed in them since it started (recent presets, the last folder used, an "
                        "offer to restore settings after an update) will be lost when it closes, unless a "
                        "later save succeeds.");
    }
    return failure;
}

void SettingsFile::propertyChanged()
{
    // Sets made during load neither queue a save nor, through save's own check, write anything.
    if (! loading)
        triggerAsyncUpdate();
}

void SettingsFile::handleAsyncUpdate() { save(); }

} // namespace dorva
