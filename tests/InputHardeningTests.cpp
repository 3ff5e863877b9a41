// Outside input that once hung or crashed the program: text that is not UTF-8 from the update
// server or a file, numbers too long or too large for JUCE's parsers, and preset files that made
// JUCE's XML parser loop, read past its buffer or run out of stack.

#include "model/InputText.h"
#include "presets/PresetFile.h"
#include "update/UpdateRequests.h"

#include <gtest/gtest.h>

namespace InputHardeningTestsFile
{
using namespace dorva;

namespace
{
// Each int is cast to uint8_t so a case can mix character literals with byte values above 0x7F; a
// value outside 0..255 would wrap modulo 256 instead of failing.
std::vector<uint8_t> bytesOf (std::initializer_list<int> values)
{
    std::vector<uint8_t> b;
    for (int v : values)
        b.push_back ((uint8_t) v);
    return b;
}

// Every preset test builds its own RegisterMap from the same four arguments, so register names
// such as Reg47 and the index looked up by role resolve against one layout.
RegisterMap map37Usb()
{
    RegisterMap map;
    map.build ({ 2.1f, 2.0f, 37, 0 });
    return map;
}
} // namespace

// Each case goes to both isValidUtf8 and fromUtf8, so the validator and the converter must agree
// on every byte sequence.
TEST (InputText, OnlyStrictUtf8BecomesText)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    // The refused cases follow the UTF-8 rules: a lead byte needs exactly its number of
    // continuation bytes, overlong forms such as 0xC0 0xAF spend two bytes on a one-byte
    // character, 0xED 0xA0 begins a surrogate, and 0xF4 0x90 starts a code point above U+10FFFF.
    const Case cases[] = {
        { "ASCII", bytesOf ({ 'a', 'b', '|' }), true },
        { "two, three and four bytes", bytesOf ({ 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x8E, 0xB9 }), true },
        { "largest code point", bytesOf ({ 0xF4, 0x8F, 0xBF, 0xBF }), true },
        { "Windows-1252 euro sign", bytesOf ({ '1', 0x80, '2' }), false },
        { "lone continuation", bytesOf ({ 0xBF }), false },
        { "five-byte lead", bytesOf ({ 0xFB, 0x80, 0x80, 0x80, 0x80 }), false },
        { "lead byte 0xFB alone", bytesOf ({ 'a', 0xFB }), false },
        { "cut-off sequence", bytesOf ({ 0xE2, 0x82 }), false },
        { "overlong slash", bytesOf ({ 0xC0, 0xAF }), false },
        { "overlong three bytes", bytesOf ({ 0xE0, 0x80, 0xAF }), false },
        { "surrogate", bytesOf ({ 0xED, 0xA0, 0x80 }), false },
        { "above U+10FFFF", bytesOf ({ 0xF4, 0x90, 0x80, 0x80 }), false },
        { "continuation missing", bytesOf ({ 0xC3, 'a' }), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (inputtext::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        EXPECT_EQ (inputtext::fromUtf8 (c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.what;
    }
    // With the third argument true, a leading byte-order mark EF BB BF is dropped, so only "x"
    // remains in the result.
    const auto bom = bytesOf ({ 0xEF, 0xBB, 0xBF, 'x' });
    EXPECT_EQ (inputtext::fromUtf8 (bom.data(), bom.size(), true), juce::String ("x"));
    // fromUtf8 gives no value for text holding a zero byte, even though the zero stands between
    // ordinary ASCII letters.
    const auto zero = bytesOf ({ 'a', 0, 'b' });
    EXPECT_FALSE (inputtext::fromUtf8 (zero.data(), zero.size()).has_value());
}

TEST (InputText, NumbersAreWholeAndInRange)
{
    struct Case
    {
        const char* text;
        std::optional<double> decimal; // within [0, 1000]
        std::optional<int64_t> integer; // within [0, 2^31 - 1]
    };
    // The same text goes to both parsers. A fraction such as "2.4" fails the integer parse,
    // surrounding spaces are allowed, and trailing letters, a 0x prefix, inf and nan fail both.
    // "2147483648" is one past the integer maximum, and "1e999" overflows a double.
    const Case cases[] = {
        { "2.4", 2.4, std::nullopt },
        { " 12 ", 12.0, 12 },
        { "48900", std::nullopt, 48900 },
        { "3.", 3.0, std::nullopt },
        { ".5", 0.5, std::nullopt },
        { "-1", std::nullopt, std::nullopt },
        { "1e999", std::nullopt, std::nullopt },
        { "99999999999999999999999999999999999999", std::nullopt, std::nullopt },
        { "2147483648", std::nullopt, std::nullopt },
        { "2147483647", std::nullopt, 2147483647 },
        { "4000abc", std::nullopt, std::nullopt },
        { "0x10", std::nullopt, std::nullopt },
        { "inf", std::nullopt, std::nullopt },
        { "nan", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { ".", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        // The bounds are inclusive, so "-1" fails against the minimum of 0 while "2147483647"
        // passes the integer maximum.
        const auto d = inputtext::parseDecimal (c.text, 0.0, 1000.0);
        EXPECT_EQ (d.has_value(), c.decimal.has_value()) << c.text;
        // The values are compared only when both exist; a mismatch in presence has already been
        // reported by the check above.
        if (d && c.decimal)
        {
            EXPECT_DOUBLE_EQ (*d, *c.decimal) << c.text;
        }
        EXPECT_EQ (inputtext::parseInteger (c.text, 0, 2147483647), c.integer) << c.text;
    }
    // With arguments 0 and 8, eight hex digits in either case are read. A non-hex digit such as
    // 'G', or a string of only four digits, gives no value.
    EXPECT_EQ (inputtext::parseHex ("00a0FFFF", 0, 8), 0xA0FFFFu);
    EXPECT_FALSE (inputtext::parseHex ("0000020G", 0, 8).has_value());
    EXPECT_FALSE (inputtext::parseHex ("0000", 0, 8).has_value());
}

TEST (UpdateReplies, TextThatIsNotUtf8IsRefusedLikeAnEmptyReply)
{
    // A server writing its changes text in Windows-1252: the euro sign is byte 0x80.
    const std::string reply = "id=\"newFwInfos\" value=\"2.4|a|fix \x80 now|48900|12\" />";
    // replyText returns an empty string for bytes that are not UTF-8, and parseFirmwareInfo then
    // fails just as it would on an empty reply.
    const auto text = updaterequests::replyText (reply.data(), reply.size());
    EXPECT_TRUE (text.isEmpty());
    FirmwareInfo info;
    EXPECT_FALSE (updaterequests::parseFirmwareInfo (text, info));

    // A broken lead byte inside the mustUpdateApp value yields AppNotice::none rather than any
    // notice.
    const std::string notice = "id=\"mustUpdateApp\" value=\"yes\xFB\" />";
    EXPECT_EQ (updaterequests::noticeIn (updaterequests::replyText (notice.data(), notice.size())),
               updaterequests::AppNotice::none);

    // The same reply in UTF-8 is read as before.
    const std::string good = "id=\"newFwInfos\" value=\"2.4|a|fix \xE2\x82\xAC now|48900|12\" />";
    // This is an ASSERT because the fields of info are read right after it; a failed parse would
    // leave them meaningless.
    ASSERT_TRUE (updaterequests::parseFirmwareInfo (updaterequests::replyText (good.data(), good.size()), info));
    // The three-byte euro sequence survives the conversion unchanged in the changes field.
    EXPECT_EQ (info.changes, juce::String::fromUTF8 ("fix \xE2\x82\xAC now"));
    EXPECT_EQ (info.length, 48900);

    // An address with a broken sequence, as a command line may hold it.
    EXPECT_TRUE (UpdateServerAddress::normalise (juce::String (juce::CharPointer_UTF8 ("http://127.0.0.1/\xFB"))).isEmpty());
}

TEST (UpdateReplies, NumbersOutOfRangeAreUnusable)
{
    struct Case
    {
        const char* reply;
        float version;
        int length, checksum;
    };
    // The fields are split at '|'. An unusable version reads as 0, an unusable length as 0 and an
    // unusable checksum as -1, yet the parse still succeeds, so each field fails on its own. A
    // checksum of 300 shows it is not limited to a byte.
    const Case cases[] = {
        { "2.4|a|fix|48900|12", 2.4f, 48900, 12 },
        { "99999999999999999999999.9|a|fix|48900|12", 0.0f, 48900, 12 },
        { "1e999|a|fix|48900|12", 0.0f, 48900, 12 },
        { "2.4|a|fix|99999999999999999999|12", 2.4f, 0, 12 },
        { "2.4|a|fix|-5|12", 2.4f, 0, 12 },
        { "2.4|a|fix|48900|twelve", 2.4f, 48900, -1 },
        { "2.4|a|fix|48900|300", 2.4f, 48900, 300 },
    };
    for (const auto& c : cases)
    {
        FirmwareInfo info;
        ASSERT_TRUE (updaterequests::parseFirmwareInfo (c.reply, info)) << c.reply;
        EXPECT_FLOAT_EQ (info.version, c.version) << c.reply;
        EXPECT_EQ (info.length, c.length) << c.reply;
        EXPECT_EQ (info.checksum, c.checksum) << c.reply;
    }
}

TEST (PresetInput, FilesThatHungOrCrashedTheParserAreRefused)
{
    const auto map = map37Usb();
    juce::String nested = "<Preset><Info/><Device prodId=\"2\"/><Params>";
    // The 30,000 open and close tags make the nesting deep while staying below maxFileBytes, so
    // the refusal has to come from the depth and not from the file size.
    nested << juce::String::repeatedString ("<a>", 30000) << juce::String::repeatedString ("</a>", 30000)
           << "</Params></Preset>";
    ASSERT_LT (nested.length(), preset::maxFileBytes);

    struct Case
    {
        const char* what;
        juce::String text;
        int code;
    };
    // The expected results are written as plain ints and compared with the code field of each
    // result.
    const Case cases[] = {
        { "processing instruction then text", "<a><?b?>c", 5 },
        { "unfinished character reference", "<x>&#x", 5 },
        { "entity naming itself",
          "<!DOCTYPE Preset [<!ENTITY a \"x&a;\">]><Preset><Info/><Device prodId=\"2\"/><Params>&a;</Params></Preset>",
          6 },
        { "30,000 nested elements", nested, 6 },
        { "version out of float range, no registers",
          "<Preset><Info/><Device prodId=\"2\" FwVer=\"1e999\" BlVer=\"2.0\"/><Params/></Preset>", 6 },
        { "Params without registers",
          "<Preset><Info/><Device prodId=\"2\"/><Params><Other/></Params></Preset>", 6 },
        { "character reference beyond Unicode",
          "<Preset><Info/><Device prodId=\"&#x7FFFFFFF;\"/><Params/></Preset>", 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (preset::readText (c.text, map, 2).code, c.code) << c.what;

    // Bytes that are not UTF-8 are not a preset; a byte-order mark in front of one is allowed.
    const std::string broken = "<Preset><Info Date=\"\xFB\"/><Device prodId=\"2\"/><Params/></Preset>";
    // A single 0xFB byte inside an attribute is enough for readBytes to return notAPreset before
    // any XML is looked at.
    EXPECT_EQ (preset::readBytes (broken.data(), broken.size(), map, 2).code, preset::code::notAPreset);

    // The index is looked up by role, so the attribute name RegN follows whatever layout the map
    // was built with.
    const int timing = map.indexOf (Role::NoteToNoteLockTime);
    // Version attributes that overflow do not stop the load. The register value "00000050" is read
    // as hex, giving the word 0x50 checked below.
    const juce::String good = "<Preset><Info/><Device prodId=\"2\" FwVer=\"1e999\" BlVer=\"99999999999999999999\"/>"
                              "<Params><Reg Reg"
                              + juce::String (timing) + "=\"00000050\"/></Params></Preset>";
    const auto loaded = preset::readText (good, map, 2);
    ASSERT_EQ (loaded.code, preset::code::done);
    EXPECT_EQ (loaded.contents.firmwareVersion, 0.0f); // informative only: unreadable reads as 0
    ASSERT_EQ (loaded.contents.registers.size(), 1u);
    EXPECT_EQ (loaded.contents.registers[0].words, std::vector<uint32_t> { 0x50 });

    // The file starts with a byte-order mark and then the same good text, so readFile must strip
    // the mark before parsing. The temporary file is deleted once it has been read.
    const auto file = juce::File::createTempFile (".dvs");
    juce::MemoryOutputStream withBom;
    withBom.writeByte ((char) 0xEF);
    withBom.writeByte ((char) 0xBB);
    withBom.writeByte ((char) 0xBF);
    withBom << good;
    // This is an ASSERT so that a failed write is reported as a write failure and not as a failed
    // load.
    ASSERT_TRUE (file.replaceWithData (withBom.getData(), withBom.getDataSize()));
    EXPECT_EQ (preset::readFile (file, map, 2).code, preset::code::done);
    file.deleteFile();
}

// Files the fuzzer found accepted though not loaded as written: XML that is not well formed, a
// register the check never saw, a product code cut to its low byte. Each is refused now; a good
// register beside the fault shows that the fault alone decides.
TEST (PresetInput, FilesWhoseRegistersWouldNotArriveAsWrittenAreRefused)
{
    const auto map = map37Usb();
    // Each case adds its fault after a valid Reg47 element, so a refusal shows that the fault
    // alone decides the result.
    const juce::String head = "<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg47=\"00000050\"/>";
    const juce::String tail = "</Params></Preset>";
    struct Case
    {
        const char* what;
        juce::String text;
        int code;
    };
    // Product 258 is 0x102, whose low byte is 2, the expected product; it must still be refused
    // and not cut down to 2.
    const Case cases[] = {
        { "a second value in one element", head + "<Reg Reg53=\"00000284\" Reg54=\"00000000\"/>" + tail, 6 },
        { "text inside a register", head + "<Reg Reg53=\"00000284\">1</Reg>" + tail, 6 },
        { "an element that is not a register", head + "<reg Reg53=\"00000284\"/>" + tail, 6 },
        { "product 258", "<Preset><Info/><Device prodId=\"258\"/><Params><Reg Reg47=\"00000050\"/>" + tail, 7 },
        { "an element after the root", head + tail + "<Preset/>", 5 },
        { "text after the root", head + tail + "x", 5 },
        { "an attribute twice", head + "<Reg Reg48=\"00000078\" Reg48=\"00000080\"/>" + tail, 5 },
        { "the product twice",
          "<Preset><Info/><Device prodId=\"2\" prodId=\"4\"/><Params><Reg Reg47=\"00000050\"/>" + tail, 5 },
        { "a NUL reference in a value", head + "<Reg Reg48=\"0000&#0;0078\"/>" + tail, 5 },
        { "a NUL reference in hexadecimal", head + "<Reg Reg48=\"00000078&#x00;\"/>" + tail, 5 },
        { "a control-character reference", head + "<Reg Reg48=\"&#1;00000078\"/>" + tail, 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (preset::readText (c.text, map, 2).code, c.code) << c.what;

    // A NUL byte itself is no better than a reference to one.
    const std::string nul = std::string ("<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg48=\"0000") + '\0'
                            + "0078\"/></Params></Preset>";
    EXPECT_EQ (preset::readBytes (nul.data(), nul.size(), map, 2).code, preset::code::notAPreset);

    // What stays accepted: the options word as given, references to ordinary characters, comments
    // and processing instructions around the root, the boot loader's product code.
    const auto options = preset::readText (head + "<Reg Reg45=\"00000219\"/>" + tail, map, 2);
    ASSERT_EQ (options.code, preset::code::done);
    ASSERT_EQ (options.contents.registers.size(), 2u);
    EXPECT_EQ (options.contents.registers[1].words, std::vector<uint32_t> { 0x219 });
    // The character references &#x35; and &#48; decode to '5' and '0', so the value becomes
    // "00000050" and reads as 0x50. The XML declaration, the comments and the trailing CRLF around
    // the root are all accepted.
    const auto referenced =
        preset::readText ("<?xml version=\"1.0\"?><!-- saved --><Preset><Info/><Device prodId=\"9\"/>"
                          "<Params><Reg Reg47=\"000000&#x35;&#48;\"/></Params></Preset><!-- end -->\r\n",
                          map, 2);
    ASSERT_EQ (referenced.code, preset::code::done);
    EXPECT_EQ (referenced.contents.registers[0].words, std::vector<uint32_t> { 0x50 });
}

} // namespace InputHardeningTestsFile
