// The command lines of DorvaStudio, DorvaStudioDemo and dorva-link, read as plain functions: what is
// accepted, what is refused (the programs then exit 2 with their usage), and the checks of values.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace CommandLineTestsFile
{
using namespace dorva;
using namespace dorva::cmdline;

// Builds the argument list as the parsers receive it, reading each C string as UTF-8.
juce::StringArray words (std::initializer_list<const char*> list)
{
    juce::StringArray a;
    for (const auto* w : list)
        a.add (juce::String::fromUTF8 (w));
    return a;
}

// Resolves a relative name against the current working directory, as the tests expect the parsers
// to do for file options.
juce::File inWorkingFolder (const char* name) { return juce::File::getCurrentWorkingDirectory().getChildFile (name); }

TEST (CommandLine, ArgumentsAreTakenAsUtf8AndBrokenOnesRefused)
{
    // As the shell hands them over: bytes. A preset named with accents, an emoji and CJK must name
    // the same bytes again when the file is made.
    const char* const name = "\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9-\xF0\x9F\x8E\xB9-\xE5\x90\x8D\xE5\x89\x8D.dvs";
    const char* const argv[] = { "DorvaStudio", "--save-preset", name };
    juce::String error;
    // argc counts the program name, which fromArgv leaves out, so three entries give two
    // arguments.
    const auto args = fromArgv (3, argv, error);
    ASSERT_TRUE (args.has_value()) << error;
    ASSERT_EQ (args->size(), 2);
    EXPECT_EQ ((*args)[1], juce::String (juce::CharPointer_UTF8 (name)));
    EXPECT_EQ ((*args)[1].length(), 16); // characters, not bytes
    const auto options = parseStudio (*args, error);
    ASSERT_EQ (error, "");
    // The file name must give back the original bytes, so nothing changes between argv and the
    // file.
    EXPECT_EQ (options.preset.getFileName().toStdString(), std::string (name));
    // A bare file name lands in the working folder.
    EXPECT_EQ (options.preset.getParentDirectory(), juce::File::getCurrentWorkingDirectory());

    // Each string is invalid UTF-8. The message names the argv index of the bad entry, which is 2
    // here.
    for (const char* broken : { "\xC3\x28", "a\xFF", "\xED\xA0\x80", "\xC0\xAF", "\xF0\x9F\x8E" })
    {
        const char* const bad[] = { "dorva-link", "--save-preset", broken };
        // Cleared on each pass so an earlier message cannot satisfy the next check.
        error = {};
        EXPECT_FALSE (fromArgv (3, bad, error).has_value());
        EXPECT_EQ (error, "argument 2 is not valid UTF-8");
    }
}

TEST (CommandLine, TheProgramTakesOnlyWhatItKnows)
{
    using A = StudioOptions::Action;
    struct Case
    {
        std::initializer_list<const char*> args;
        A action;
        const char* error; // the start of the refusal, or "" when accepted
    };
    const Case cases[] = {
        { {}, A::window, "" },
        { { "--version" }, A::version, "" },
        { { "--help" }, A::help, "" },
        { { "-h" }, A::help, "" },
        { { "--update-server", "https://updates.example/" }, A::window, "" },
        { { "--log", "midi.log", "--report-stalls", "--report-startup" }, A::window, "" },
        { { "--save-preset", "a.dvs" }, A::savePreset, "" },
        { { "--log", "midi.log", "--load-preset", "a.dvs" }, A::loadPreset, "" },
        { { "--bogus" }, A::window, "unknown option --bogus" },
        { { "-x" }, A::window, "unknown option -x" },
        { { "--version", "--bogus" }, A::window, "unknown option --bogus" },
        { { "--help", "extra" }, A::window, "unexpected argument \"extra\"" },
        { { "--update-server" }, A::window, "--update-server needs a value" },
        { { "--log", "--help" }, A::window, "--log needs a value" },
        { { "--log", "" }, A::window, "--log needs a file name" },
        { { "--log", "a", "--log", "b" }, A::window, "--log may be given once" },
        { { "--save-preset" }, A::window, "--save-preset needs a value" },
        { { "--save-preset", "" }, A::savePreset, "--save-preset needs a file name" },
        { { "--save-preset", "a.dvs", "--load-preset", "b.dvs" }, A::loadPreset, "only one of" },
        { { "--save-preset", "a.dvs", "--update-server", "https://u.example/" }, A::savePreset, "a preset run takes" },
        { { "--log=midi.log" }, A::window, "unknown option --log=midi.log" },
    };
    for (const auto& c : cases)
    {
        const auto args = words (c.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        juce::String error;
        const auto options = parseStudio (args, error);
        // *c.error == 0 means the empty string. Such a row must parse with no error and give the
        // expected action; in the other rows only the start of the message is compared.
        if (*c.error == 0)
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (options.action, c.action);
        }
        else
            EXPECT_TRUE (error.startsWith (c.error)) << error;
    }

    juce::String error;
    // Given options land in their fields, and a flag that was not given stays false.
    const auto window = parseStudio (words ({ "--update-server", "http://127.0.0.1:8080/", "--log", "m.log" }), error);
    EXPECT_EQ (window.updateServer.value_or (""), "http://127.0.0.1:8080/");
    EXPECT_EQ (window.log, inWorkingFolder ("m.log"));
    EXPECT_FALSE (window.reportStalls);
    const auto preset = parseStudio (words ({ "--load-preset", "/tmp/stage left.dvs" }), error);
    // An absolute path containing a space is kept as given.
    EXPECT_EQ (preset.preset, juce::File ("/tmp/stage left.dvs"));
}

TEST (CommandLine, TheDemoTakesOnlyWhatItKnows)
{
    struct Case
    {
        std::initializer_list<const char*> args;
        const char* error;
    };
    // A serial must be 24 hex digits: 23 digits, or a G among 24, are refused, and the message
    // quotes the value.
    const Case cases[] = {
        { {}, "" },
        { { "--model", "Dorva Sky 25", "--firmware", "1.6", "--bootloader", "2.0", "--serial", "0123456789abcdefABCDEF01" },
          "" },
        { { "--help" }, "" },
        { { "--version" }, "" },
        { { "--log", "m.log", "--update-server", "https://u.example/" }, "" },
        { { "--bogus" }, "unknown option --bogus" },
        { { "--firmware", "two" }, "--firmware \"two\": a version is X.Y" },
        { { "--firmware", "12.1" }, "--firmware \"12.1\": a version is X.Y" },
        { { "--bootloader" }, "--bootloader needs a value" },
        { { "--serial", "0123456789abcdefABCDEF0" }, "--serial \"0123456789abcdefABCDEF0\": a serial" },
        { { "--serial", "0123456789abcdefABCDEF0G" }, "--serial \"0123456789abcdefABCDEF0G\": a serial" },
        { { "--model", "Sky", "--model", "Dorva" }, "--model may be given once" },
    };
    for (const auto& c : cases)
    {
        const auto args = words (c.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        juce::String error;
        // Only the error is checked here; the result is not used.
        parseDemo (args, error);
        EXPECT_TRUE (*c.error == 0 ? error.isEmpty() : error.startsWith (c.error)) << error;
    }
    juce::String error;
    const auto d = parseDemo (words ({ "--help" }), error);
    EXPECT_TRUE (d.help);
    // The 24 hex digits split in order into three 32-bit words: digits 1–8 give word 0 and digits
    // 17–24 give word 2. Upper and lower case both count.
    const auto s = parseDemo (words ({ "--serial", "0123456789abcdefABCDEF01", "--firmware", "1.6" }), error);
    ASSERT_TRUE (s.serial.has_value());
    EXPECT_EQ ((*s.serial)[0], 0x01234567u);
    EXPECT_EQ ((*s.serial)[2], 0xABCDEF01u);
    EXPECT_FLOAT_EQ (s.firmware.value_or (0.0f), 1.6f);
}

TEST (CommandLine, LinkRegisterWordsAndFaultsAreRangeChecked)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // REG=VALUE: a register index of one byte, a 32-bit unsigned word; nothing wraps.
    const Case registers[] = {
        { "47=100", true },          { "0=0", true },           { "255=4294967295", true },
        { "2147483648=1", false },   { "4294967301=7", false }, { "256=1", false },
        { "5=4294967296", false },   { "5=99999999999", false }, { "-1=1", false },
        { "5=-1", false },           { "5=+1", false },         { "5=0x10", false },
        { "5= 1", false },           { "5=", false },           { "=5", false },
        { "5", false },              { "5=1=2", false },        { "05=0000000001", true },
    };
    // 255 is the largest register and 4294967295 the largest word. One more in either, negatives,
    // signs, hex, spaces, empty parts and a second '=' are all refused. Leading zeros are
    // accepted.
    for (const auto& c : registers)
        EXPECT_EQ (registerWord (c.text).has_value(), c.accepted) << c.text;
    EXPECT_EQ (registerWord ("255=4294967295")->word, 4294967295u);
    EXPECT_EQ (registerWord ("255=4294967295")->reg, 255);

    // A fault is KIND[=VALUE]@REPLY. Replies run from 1 to 1000000, status values from 0 to 127
    // and delays from 1 to 1000. product=300 is refused while 12 passes, nof7 takes only the value
    // extra, and an unknown kind or an empty text is refused.
    const Case faults[] = {
        { "drop@1", true },
        { "drop@1000000", true },
        { "drop@0", false },
        { "drop@99999999999", false },
        { "drop@1000001", false },
        { "drop@-3", false },
        { "drop@", false },
        { "drop", false },
        { "drop=1@3", false },
        { "unplug@103", true },
        { "checksum@5", true },
        { "nof7@5", true },
        { "nof7=extra@5", true },
        { "nof7=other@5", false },
        { "status=0@3", true },
        { "status=127@3", true },
        { "status=128@3", false },
        { "status=4294967297@3", false },
        { "status@3", false },
        { "status=@3", false },
        { "stray-write-result=5@2", true },
        { "product=12@2", true },
        { "product=300@2", false },
        { "delay=1@1", true },
        { "delay=1000@1", true },
        { "delay=0@1", false },
        { "delay=1001@1", false },
        { "delay=99999999999@1", false },
        { "bogus@1", false },
        { "", false },
    };
    for (const auto& c : faults)
        EXPECT_EQ (fault (c.text).has_value(), c.accepted) << c.text;
    const auto f = fault ("status=127@3");
    EXPECT_EQ (f->kind, Fault::Kind::status);
    EXPECT_EQ (f->value, 127);
    // reply is the number after '@'.
    EXPECT_EQ (f->reply, 3);
    // The value extra selects the kind noF7Extra.
    EXPECT_EQ (fault ("nof7=extra@5")->kind, Fault::Kind::noF7Extra);
    EXPECT_EQ (fault ("delay=1000@1")->value, 1000);
}

TEST (CommandLine, TheLinkToolRefusesWhatItCouldNotDoWhole)
{
    // Every row adds its words to these three required options, so only the extra words decide
    // whether it is accepted.
    const std::initializer_list<const char*> base = { "--port", "Dorva37 USB", "--firmware", "2.1", "--bootloader", "2.0" };
    struct Case
    {
        std::initializer_list<const char*> extra;
        const char* error;
    };
    // Range errors repeat the option with its quoted value. --restore-after-update needs
    // --firmware-update, and --server-fault is refused beside --update-server.
    const Case cases[] = {
        { {}, "" },
        { { "--set", "47=100", "--set", "6=600", "--fault", "drop@2", "--fault", "drop@3" }, "" },
        { { "--firmware-update", "--restore-after-update" }, "" },
        { { "--firmware-image", "2.4" }, "" },
        { { "--firmware-image", "image.bin" }, "" },
        { { "--play", "--save-preset", "a.dvs" }, "" },
        { { "--server-fault", "altered", "--firmware-update" }, "" },
        { { "--set", "2147483648=1" }, "--set \"2147483648=1\": REG is 0 to 255" },
        { { "--set", "4294967301=7" }, "--set \"4294967301=7\"" },
        { { "--fault", "status=4294967297@3" }, "--fault \"status=4294967297@3\"" },
        { { "--fault", "delay=99999999999@1" }, "--fault \"delay=99999999999@1\"" },
        { { "--fault", "drop@99999999999" }, "--fault \"drop@99999999999\"" },
        { { "--bogus" }, "unknown option --bogus" },
        { { "--port", "Dorva" }, "--port may be given once" },
        { { "--undo-demo", "47=1", "--undo-demo", "47=2" }, "--undo-demo may be given once" },
        { { "--save-preset", "a.dvs", "--load-preset", "b.dvs" }, "only one of --save-preset" },
        { { "--restore-after-update" }, "--restore-after-update needs --firmware-update" },
        { { "--firmware-update", "--bluetooth-update" }, "only one of --firmware-update" },
        { { "--update-server", "http://update.brenna.example/" }, "update server refused" },
        { { "--update-server", "https://u.example/", "--server-fault", "slow" }, "--server-fault is for" },
        { { "--log" }, "--log needs a value" },
        { { "--report", "" }, "--report needs a file name" },
        { { "--firmware-image", "" }, "--firmware-image needs a file name" },
    };
    for (const auto& c : cases)
    {
        auto args = words (base);
        args.addArray (words (c.extra));
        SCOPED_TRACE (args.joinIntoString (" "));
        juce::String error;
        parseLink (args, error);
        EXPECT_TRUE (*c.error == 0 ? error.isEmpty() : error.startsWith (c.error)) << error;
    }

    juce::String error;
    // Without --bootloader, the message names all three required options together.
    parseLink (words ({ "--port", "Dorva37 USB", "--firmware", "2.1" }), error);
    EXPECT_EQ (error, "--port, --firmware and --bootloader are needed");
    error = {};
    parseLink (words ({ "--port", "Dorva37 USB", "--firmware", "two", "--bootloader", "2.0" }), error);
    EXPECT_TRUE (error.startsWith ("--firmware \"two\": a version is X.Y")) << error;
    error = {};
    // --help alone is accepted without the required options, and it sets help.
    EXPECT_TRUE (parseLink (words ({ "--help" }), error).help);
    EXPECT_EQ (error, "");

    auto args = words (base);
    args.addArray (words ({ "--firmware-image", "image.bin", "--set", "5=4294967295", "--fault", "unplug@103" }));
    const auto l = parseLink (args, error);
    ASSERT_EQ (error, "");
    // A file name given to --firmware-image becomes a file in the working folder.
    EXPECT_EQ (l.firmwareImageFile.value_or (juce::File()), inWorkingFolder ("image.bin"));
    ASSERT_EQ (l.sets.size(), 1u);
    EXPECT_EQ (l.sets[0].word, 4294967295u);
    ASSERT_EQ (l.faults.size(), 1u);
    EXPECT_EQ (l.faults[0].kind, Fault::Kind::unplug);
    EXPECT_EQ (l.faults[0].reply, 103);
    // A value such as 2.4 is not taken as an image file.
    EXPECT_FALSE (parseLink (words ({ "--port", "Dorva37 USB", "--firmware", "2.1", "--bootloader", "2.0",
                                      "--firmware-image", "2.4" }),
                             error)
                      .firmwareImageFile.has_value());
}

} // namespace CommandLineTestsFile
