/*
 * Turns the raw command line of the three programs into checked option structures. fromArgv makes
 * text of the arguments and parse matches each word against a table of OptionRule, pairing values
 * with their options. The value checkers (integerIn, word32, version, serial, file, fault,
 * registerWord) turn option text into typed values or nothing. parseStudio, parseDemo and
 * parseLink each run parse with their own table and fill their struct. All of them share one error
 * string that, after its first setting, the checks here leave alone, so the first problem found is
 * the one reported; a caller must test `error` before using any returned struct.
 */
#include "app/CommandLine.h"

#include "model/InputText.h"
#include "update/UpdateRequests.h"

#include <cstring>

namespace dorva::cmdline
{

std::optional<juce::StringArray> fromArgv (int argc, const char* const* argv, juce::String& error)
{
    juce::StringArray args;
    // Counting starts at 1 so the program's name is skipped; the same index goes into the message,
    // so "argument 1" is the first word after the name.
    for (int i = 1; i < argc; ++i)
    {
        // The length found here goes to both the UTF-8 check and fromUTF8, so exactly the bytes
        // that were checked are converted.
        const auto length = std::strlen (argv[i]);
        if (! inputtext::isValidUtf8 (argv[i], length))
        {
            error = "argument " + juce::String (i) + " is not valid UTF-8";
            return std::nullopt;
        }
        args.add (juce::String::fromUTF8 (argv[i], (int) length));
    }
    return args;
}

// Words match rules only by their whole name, so forms such as "--log=x" or bundled short flags
// are unknown options. Because the loop also tests `error`, an error already set on entry yields
// no options at all.
std::vector<Option> parse (const juce::StringArray& args, const std::vector<OptionRule>& rules, juce::String& error)
{
    std::vector<Option> options;
    for (int i = 0; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& word = args[i];
        // The comparison is exact and case-sensitive; "--LOG" matches no rule.
        const auto rule = std::find_if (rules.begin(), rules.end(), [&word] (const auto& s) { return word == s.name; });
        if (rule == rules.end())
        {
            // A word with a leading '-' is reported as an option, anything else as a stray
            // argument in quotes, e.g. `unexpected argument "foo"`.
            error = word.startsWith ("-") ? "unknown option " + word : "unexpected argument " + word.quoted();
            break;
        }
        // Only the options collected so far are searched, so the second occurrence of a once-only
        // option is the word that is refused.
        if (! rule->repeatable
            && std::any_of (options.begin(), options.end(), [&word] (const auto& o) { return o.name == word; }))
        {
            error = word + " may be given once";
            break;
        }
        // Flags keep an empty value; only options whose rule takes a value fill it below.
        Option option { word, {} };
        if (rule->takesValue)
        {
            // Only a leading "--" marks the next word as an option, so a value with a single dash
            // is taken as the value: "--log -h" logs to a file named "-h".
            if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
            {
                error = word + " needs a value";
                break;
            }
            // The pre-increment consumes the value so the loop does not try it as an option next.
            option.value = args[++i];
        }
        options.push_back (option);
    }
    // On error the options before the failing word are still returned; callers go on filling their
    // structs and only the error keeps them from being used.
    return options;
}

// --- Values --------------------------------------------------------------------------------------

std::optional<int64_t> integerIn (const juce::String& text, int64_t minimum, int64_t maximum)
{
    // Blanks and a '+' are refused here (inputtext allows them inside files); a '-' only where
    // negative values are meant.
    if (text.isEmpty() || text.containsAnyOf (" \t\r\n+") || (minimum >= 0 && text.startsWithChar ('-')))
        return std::nullopt;
    // What is left, digits with perhaps a leading '-', goes to inputtext::parseInteger together
    // with the bounds, which does the range check; its result is returned unchanged.
    return inputtext::parseInteger (text, minimum, maximum);
}

// The bounds are passed as int64_t so the full unsigned range fits: "4294967295" gives 0xFFFFFFFF,
// "4294967296" gives nothing, so the cast below cannot truncate.
std::optional<uint32_t> word32 (const juce::String& text)
{
    const auto value = integerIn (text, 0, 0xFFFFFFFFll);
    return value ? std::optional<uint32_t> ((uint32_t) *value) : std::nullopt;
}

// Only the form digit-point-digit passes: "2.1" gives 2.1f, while "10.1", "2.10", "2" and " 2.1"
// give nothing.
std::optional<float> version (const juce::String& text)
{
    if (text.length() != 3 || text[1] != '.' || ! juce::CharacterFunctions::isDigit (text[0])
        || ! juce::CharacterFunctions::isDigit (text[2]))
        return std::nullopt;
    return text.getFloatValue(); // three checked characters: the same float the keyboards' texts give
}

std::optional<std::array<uint32_t, 3>> serial (const juce::String& text)
{
    // Exactly 24 characters, three 8-digit words; no prefix or separators are allowed.
    if (text.length() != 24)
        return std::nullopt;
    std::array<uint32_t, 3> words {};
    for (int i = 0; i < 3; ++i)
    {
        // Word i is read from the eight characters starting at 8 * i, so the first eight digits
        // become words[0]; any non-hex digit refuses the whole serial.
        const auto word = inputtext::parseHex (text, 8 * i, 8);
        if (! word)
            return std::nullopt;
        words[(size_t) i] = (uint32_t) *word;
    }
    return words;
}

std::optional<juce::File> file (const juce::String& path)
{
    // An empty name is refused here before it reaches getChildFile, which would otherwise hand
    // back the working folder itself.
    if (path.isEmpty())
        return std::nullopt;
    // A relative name is resolved against the working folder at parse time; JUCE's getChildFile
    // keeps an absolute path as given.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

namespace
{
// The value of an option that names a file, or the error.
juce::File fileOption (const Option& o, juce::String& error)
{
    // On failure the default juce::File is returned; parseLink relies on that by comparing its
    // preset files with juce::File() to see whether one was given.
    if (const auto f = file (o.value))
        return *f;
    if (error.isEmpty())
        error = o.name + " needs a file name";
    return {};
}

// Returns the checked value, or a value-initialised T (0.0f, a zero array, a default Fault or
// RegisterWord) while setting the error only if none is set yet. The default still lands in the
// caller's struct, so only the error tells that it must not be used. Example message: `--firmware
// "2.10": a version is X.Y`.
template <typename T>
T valueOf (const Option& o, std::optional<T> checked, const char* expected, juce::String& error)
{
    if (checked)
        return *checked;
    if (error.isEmpty())
        error = o.name + " " + o.value.quoted() + ": " + expected;
    return {};
}
} // namespace

// --- DorvaStudio -----------------------------------------------------------------------------------

const char* const studioUsage =
    "usage: DorvaStudio [--update-server URL] [--log FILE]\n"
    "       DorvaStudio [--log FILE] --save-preset FILE | --load-preset FILE\n"
    "       DorvaStudio --version | --help\n";

const char* const studioHelp =
    "Usage: DorvaStudio [OPTION]...\n"
    "Configure and update Dorva MIDI keyboards. Without options the window opens.\n"
    "\n"
    "  --save-preset FILE   save the connected keyboard's settings to FILE (.dvs), without a window\n"
    "  --load-preset FILE   write the settings in FILE to the connected keyboard, without a window\n"
    "  --update-server URL  ask this update server for firmware (HTTPS, or HTTP on this computer)\n"
    "  --log FILE           append every MIDI message to and from the keyboard to FILE while it runs\n"
    "  --report-stalls      print each time the window's thread was held up 20 ms or more\n"
    "  --report-startup     print the CPU time used until the window was shown\n"
    "  --version            print the version and exit\n"
    "  --help, -h           print this help and exit\n"
    "\n"
    "A preset run waits up to 10 s for exactly one keyboard, lets its full read finish, prints\n"
    "progress and the result, and exits 0 on success, 1 on any failure and 2 on a wrong command line.\n"
    "The window needs a graphical display; without one the program exits 1.\n"
    "Settings: ~/.DorvaStudio/DorvaStudio.settings. Backups: ~/.local/share/DorvaStudio/backups/.\n";

// No rule here is repeatable, so parse already refuses a second --log or a second --save-preset.
StudioOptions parseStudio (const juce::StringArray& args, juce::String& error)
{
    StudioOptions s;
    const auto options = parse (args,
                                { { "--save-preset", true }, { "--load-preset", true }, { "--update-server", true },
                                  { "--log", true }, { "--report-stalls" }, { "--report-startup" }, { "--version" },
                                  { "--help" }, { "-h" } },
                                error);
    // help and versionWanted are only recorded in the loop and applied at the end, so they can win
    // over a preset action regardless of their place on the line.
    bool help = false, versionWanted = false, preset = false;
    for (const auto& o : options)
    {
        if (o.name == "--help" || o.name == "-h")
            help = true;
        else if (o.name == "--version")
            versionWanted = true;
        else if (o.name == "--save-preset" || o.name == "--load-preset")
        {
            // parse has already refused a repeat of one name, so this catches one of each; the
            // later option still sets the action and file.
            if (preset && error.isEmpty())
                error = "only one of --save-preset and --load-preset may be given";
            preset = true;
            s.action = o.name == "--save-preset" ? StudioOptions::Action::savePreset
                                                 : StudioOptions::Action::loadPreset;
            s.preset = fileOption (o, error);
        }
        else if (o.name == "--log")
            s.log = fileOption (o, error);
        else if (o.name == "--update-server")
            s.updateServer = o.value;
        else if (o.name == "--report-stalls")
            s.reportStalls = true;
        else if (o.name == "--report-startup")
            s.reportStartup = true;
    }
    // A preset run has no window: options that only matter to the window are a mistake there.
    if (preset && (s.updateServer || s.reportStalls || s.reportStartup) && error.isEmpty())
        error = "a preset run takes no other option than --log";
    // Help wins over version, and both replace a preset action: "--save-preset a.dvs --help"
    // prints the help. Neither applies while an error is set.
    if (error.isEmpty() && (help || versionWanted))
        s.action = help ? StudioOptions::Action::help : StudioOptions::Action::version;
    return s;
}

// --- DorvaStudioDemo -------------------------------------------------------------------------------

const char* const demoHelp =
    "Usage: DorvaStudioDemo [OPTION]...\n"
    "Dorva Studio with a simulated keyboard, plugged in a second after the window opens.\n"
    "\n"
    "  --model NAME         the simulated keyboard: \"Dorva\", \"Dorva25 USB\", \"Dorva37 USB\",\n"
    "                       \"Dorva Sky 25\", \"Dorva Sky 37\" (default \"Dorva37 USB\")\n"
    "  --firmware X.Y       its firmware version\n"
    "  --bootloader X.Y     its boot-loader version (default 2.1, one that can be updated)\n"
    "  --serial HEX24       its serial number, 24 hexadecimal digits\n"
    "  --update-server URL  the update server (default: a local one with the demo's images)\n"
    "  --log FILE           append every MIDI message to and from the keyboard to FILE\n"
    "  --report-stalls      print each time the window's thread was held up 20 ms or more\n"
    "  --report-startup     print the CPU time used until the window was shown\n"
    "  --version            print the version and exit\n"
    "  --help, -h           print this help and exit\n"
    "\n"
    "Exits 1 without a graphical display, 2 on a wrong command line.\n";

// Unlike parseStudio, help and version stay as flags for the caller to check, and the model name
// is stored unchecked.
DemoOptions parseDemo (const juce::StringArray& args, juce::String& error)
{
    DemoOptions d;
    const auto options = parse (args,
                                { { "--model", true }, { "--firmware", true }, { "--bootloader", true },
                                  { "--serial", true }, { "--update-server", true }, { "--log", true },
                                  { "--report-stalls" }, { "--report-startup" }, { "--version" }, { "--help" },
                                  { "-h" } },
                                error);
    for (const auto& o : options)
    {
        if (o.name == "--help" || o.name == "-h")
            d.help = true;
        else if (o.name == "--version")
            d.version = true;
        else if (o.name == "--model")
            d.model = o.value;
        else if (o.name == "--firmware")
            d.firmware = valueOf (o, version (o.value), "a version is X.Y", error);
        else if (o.name == "--bootloader")
            d.bootLoader = valueOf (o, version (o.value), "a version is X.Y", error);
        else if (o.name == "--serial")
            d.serial = valueOf (o, serial (o.value), "a serial number is 24 hexadecimal digits", error);
        else if (o.name == "--update-server")
            d.updateServer = o.value;
        else if (o.name == "--log")
            d.log = fileOption (o, error);
        else if (o.name == "--report-stalls")
            d.reportStalls = true;
        else if (o.name == "--report-startup")
            d.reportStartup = true;
    }
    // The struct is returned even with an error set; the fields parsed before it are filled and a
    // bad value holds the default from valueOf.
    return d;
}

// --- dorva-link ------------------------------------------------------------------------------------

std::optional<Fault> fault (const juce::String& text)
{
    // The form is KIND[=VALUE]@N, e.g. "status=5@12": kind "status", value text "5", reply 12.
    if (! text.containsChar ('@'))
        return std::nullopt;
    // The text after the last '@' must be a reply number from 1 to maxReplyNumber; "drop@0" is
    // refused.
    const auto reply = integerIn (text.fromLastOccurrenceOf ("@", false, false), 1, maxReplyNumber);
    if (! reply)
        return std::nullopt;
    const auto kind = text.upToLastOccurrenceOf ("@", false, false);
    const auto name = kind.upToFirstOccurrenceOf ("=", false, false);
    // hasValue tells "drop" from "drop=": the latter has a value (empty), so it matches neither
    // table and is refused.
    const bool hasValue = kind.containsChar ('=');
    const auto valueText = kind.fromFirstOccurrenceOf ("=", false, false);

    using K = Fault::Kind;
    Fault f;
    f.reply = (int) *reply;
    const struct
    {
        const char* name;
        K kind;
    } plain[] = { { "drop", K::drop }, { "checksum", K::checksum }, { "nof7", K::noF7 }, { "unplug", K::unplug } };
    // A plain kind matches only without '=': "checksum@3" passes, "checksum=1@3" does not.
    for (const auto& p : plain)
        if (name == p.name && ! hasValue)
        {
            f.kind = p.kind;
            return f;
        }
    // "nof7" is plain by itself and valued only with the exact text "extra"; any other value, e.g.
    // "nof7=1", falls through the valued table unmatched and is refused.
    if (name == "nof7" && valueText == "extra")
    {
        f.kind = K::noF7Extra;
        f.value = 1;
        return f;
    }
    const struct
    {
        const char* name;
        K kind;
        // Each valued kind carries its own inclusive bounds, passed to integerIn below.
        int minimum, maximum;
    } valued[] = { { "status", K::status, 0, 127 },
                   { "stray-write-result", K::strayWriteResult, 0, 127 },
                   { "product", K::product, 0, 127 },
                   { "delay", K::delay, 1, maxDelayTicks } };
    for (const auto& v : valued)
        if (name == v.name && hasValue)
        {
            // A wrong value ends the search at once: "delay=0@3" is refused because delays start
            // at 1, and "status=128@2" because statuses end at 127.
            const auto value = integerIn (valueText, v.minimum, v.maximum);
            if (! value)
                return std::nullopt;
            f.kind = v.kind;
            f.value = (int) *value;
            return f;
        }
    // An unknown kind, or a valued kind without a value such as "status@4", gives nothing.
    return std::nullopt;
}

std::optional<RegisterWord> registerWord (const juce::String& text)
{
    // The text is split at the first '='; "7=4294967295" gives register 7 with word 0xFFFFFFFF,
    // and "256=1" is refused by maxRegister.
    if (! text.containsChar ('='))
        return std::nullopt;
    const auto reg = integerIn (text.upToFirstOccurrenceOf ("=", false, false), 0, maxRegister);
    const auto word = word32 (text.fromFirstOccurrenceOf ("=", false, false));
    if (! reg || ! word)
        return std::nullopt;
    return RegisterWord { (int) *reg, *word };
}

const char* const linkUsage =
    "usage: dorva-link --port NAME --firmware X.Y --bootloader X.Y [--serial HEX24]\n"
    "                  [--model NAME] [--reset-pending] [--play] [--fault KIND@N]...\n"
    "                  [--firmware-update [--restore-after-update] | --bluetooth-update]\n"
    "                  [--firmware-image FILE|X.Y]\n"
    "                  [--update-server URL | --server-fault SERVERFAULT] [--set REG=VALUE]...\n"
    "                  [--save-preset FILE | --load-preset FILE] [--undo-demo REG=VALUE]\n"
    "                  [--log FILE] [--report FILE]\n"
    "       dorva-link --help\n"
    "  NAME    a keyboard port: \"Dorva\", \"Dorva25 USB\", \"Dorva37 USB\", \"Dorva Sky 25\",\n"
    "          \"Dorva Sky 37\" (Sky models also \"... BLE\"), \"Pellow\", \"Pellow Duo\",\n"
    "          or a boot-loader port \"Brenna BL\" / \"Lunde BL\"\n"
    "  --model the keyboard behind an adapter or boot-loader port (default \"Dorva Sky 37\")\n"
    "  --reset-pending  the settings ask for a reset of this keyboard after a firmware update\n"
    "  --play  after the full read the keyboard is played (keys, pitch, modulation, Sustain,\n"
    "          a pedal sweep) as its assignments say; each level the sensitivity view would\n"
    "          show is printed as \"live: CONTROL PERCENT%\"\n"
    "  KIND    drop | checksum | nof7 | nof7=extra | status=S | stray-write-result=S |\n"
    "          delay=T | product=P | unplug\n"
    "          status=S changes replies that carry a status (the keyboard then refuses the\n"
    "          request); stray-write-result=S replaces the reply by a write result;\n"
    "          nof7=extra puts one data byte where the F7 belongs; S and P are 0 to 127,\n"
    "          T is 1 to 1000 polling ticks\n"
    "  N       the keyboard's N-th reply, counting from 1 (at most 1000000)\n"
    "  --bluetooth-update  after the full read (Sky models): check for new Bluetooth module\n"
    "          firmware, accept, download and program it (status lines print as \"status: TEXT\")\n"
    "  --firmware-update  after the full read: check for new firmware, accept, download,\n"
    "          program it and let the keyboard come back (status lines print as \"status: TEXT\")\n"
    "  --restore-after-update  back the settings up before the update and accept the offer to\n"
    "          load them back once the keyboard has returned, been reset and read\n"
    "  --set   the simulated keyboard starts with the first word of register REG at VALUE;\n"
    "          the word is printed at the end as \"register REG: VALUE\" (REG 0 to 255 and on the\n"
    "          keyboard, VALUE 0 to 4294967295)\n"
    "  --update-server  the update server (default: a local one on 127.0.0.1)\n"
    "  SERVERFAULT  the local server misbehaves: refused | slow | truncated | altered | empty |\n"
    "          error-page | oversized | stall | trickle\n"
    "  --firmware-image FILE|X.Y  after the full read, program this image (a regular file of at\n"
    "          most 49150 bytes, or a built one carrying firmware X.Y) and let the keyboard come back\n"
    "  --save-preset  after the full read, save the settings as a preset file\n"
    "  --load-preset  after the full read, load a preset file and let its writes run\n"
    "  --undo-demo REG=VALUE  after the full read, change the first word of register REG to\n"
    "          VALUE as a user edit, undo it, then redo it; the status line and the Undo label\n"
    "          print as \"status: TEXT\" and \"undo: TEXT\", the word as \"step STEP: register REG: VALUE\"\n"
    "          after each step (exit 1 unless undo gives back the old word and redo the new)\n"
    "  --log   append every message crossing the link's ports to FILE, a line each, as the\n"
    "          program's --log does (time in ms, in/out, port, bytes)\n"
    "  --report  at the end, write the diagnostic report the device tab saves to FILE\n"
    "Exit status: 0 when every step asked for was done, 1 when one failed or was refused (each\n"
    "told on the output or standard error), 2 on a wrong command line.\n";

// Only --fault and --set are repeatable; their values are collected in command-line order.
LinkOptions parseLink (const juce::StringArray& args, juce::String& error)
{
    LinkOptions l;
    const auto options = parse (args,
                                { { "--port", true },
                                  { "--firmware", true },
                                  { "--bootloader", true },
                                  { "--serial", true },
                                  { "--model", true },
                                  { "--reset-pending" },
                                  { "--play" },
                                  { "--fault", true, true },
                                  { "--firmware-update" },
                                  { "--restore-after-update" },
                                  { "--bluetooth-update" },
                                  { "--firmware-image", true },
                                  { "--update-server", true },
                                  { "--server-fault", true },
                                  { "--set", true, true },
                                  { "--save-preset", true },
                                  { "--load-preset", true },
                                  { "--undo-demo", true },
                                  { "--log", true },
                                  { "--report", true },
                                  { "--help" },
                                  { "-h" } },
                                error);
    // These flags are needed because "0.0" is a valid version equal to the 0.0f defaults, so the
    // values alone cannot show whether the options were given.
    bool haveFirmware = false, haveBootLoader = false;
    for (const auto& o : options)
    {
        const auto& n = o.name;
        if (n == "--help" || n == "-h")
            l.help = true;
        else if (n == "--port")
            l.port = o.value;
        else if (n == "--firmware")
        {
            l.firmware = valueOf (o, version (o.value), "a version is X.Y", error);
            haveFirmware = true;
        }
        else if (n == "--bootloader")
        {
            l.bootLoader = valueOf (o, version (o.value), "a version is X.Y", error);
            haveBootLoader = true;
        }
        else if (n == "--serial")
            l.serial = valueOf (o, serial (o.value), "a serial number is 24 hexadecimal digits", error);
        else if (n == "--model")
        {
            // model has a default, so modelGiven is the only record that --model was on the line.
            l.model = o.value;
            l.modelGiven = true;
        }
        else if (n == "--reset-pending")
            l.resetPending = true;
        else if (n == "--play")
            l.play = true;
        else if (n == "--fault")
            l.faults.push_back (valueOf (o, fault (o.value), "a fault is KIND@N (see KIND and N)", error));
        else if (n == "--firmware-update")
            l.firmwareUpdate = true;
        else if (n == "--restore-after-update")
            l.restoreAfterUpdate = true;
        else if (n == "--bluetooth-update")
            l.bluetoothUpdate = true;
        else if (n == "--firmware-image")
        {
            // The raw text is always kept; only a text that is not X.Y is resolved as a file, so
            // "3.4" names a built image and "fw.bin" a file. A file literally named like "1.0"
            // would be taken as a version.
            l.firmwareImage = o.value;
            if (! version (o.value))
                l.firmwareImageFile = fileOption (o, error);
        }
        else if (n == "--update-server")
        {
            // normalise gives an empty string for an address it refuses; the reason is then
            // appended on a second line of the error.
            l.updateServer = UpdateServerAddress::normalise (o.value);
            if (l.updateServer.isEmpty() && error.isEmpty())
                error = "update server refused: " + o.value + "\n" + UpdateServerAddress::refusalReason (o.value);
        }
        else if (n == "--server-fault")
            l.serverFault = o.value;
        else if (n == "--set")
            l.sets.push_back (valueOf (o, registerWord (o.value), "REG is 0 to 255, VALUE 0 to 4294967295", error));
        else if (n == "--undo-demo")
            l.undoDemo = valueOf (o, registerWord (o.value), "REG is 0 to 255, VALUE 0 to 4294967295", error);
        else if (n == "--save-preset")
            l.savePreset = fileOption (o, error);
        else if (n == "--load-preset")
            l.loadPreset = fileOption (o, error);
        else if (n == "--log")
            l.log = fileOption (o, error);
        else if (n == "--report")
            l.report = fileOption (o, error);
    }
    // With an error or --help the combination checks are skipped, so the first problem is the one
    // reported and "--help" alone helps without --port.
    if (error.isNotEmpty() || l.help)
        return l;

    // Combinations that would leave a step silently undone.
    if (l.port.isEmpty() || ! haveFirmware || ! haveBootLoader)
        error = "--port, --firmware and --bootloader are needed";
    else if (l.savePreset != juce::File() && l.loadPreset != juce::File())
        error = "only one of --save-preset and --load-preset may be given";
    else if (l.restoreAfterUpdate && ! l.firmwareUpdate)
        error = "--restore-after-update needs --firmware-update";
    else if (l.firmwareUpdate && l.bluetoothUpdate)
        error = "only one of --firmware-update and --bluetooth-update may be given";
    else if (l.serverFault.isNotEmpty() && l.updateServer.isNotEmpty())
        error = "--server-fault is for the local update server, not one given with --update-server";
    return l;
}

} // namespace dorva::cmdline
