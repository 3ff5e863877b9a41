/*
 * Checks that the user guide compiled into the program matches its source file byte for byte, and
 * that it is one self-contained HTML page with a section for each settings tab and for
 * troubleshooting. The page tests decode the embedded bytes as UTF-8 through a shared helper.
 */
#include "resources/UserGuide.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace UserGuideTestsFile
{
namespace
{
juce::String embeddedGuide()
{
    // The explicit size bounds the decode to the embedded length instead of relying on a
    // terminator.
    return juce::String::fromUTF8 (dorva::userGuideHtml(), (int) dorva::userGuideHtmlSize());
}
} // namespace

TEST (UserGuide, EmbeddedPageIsTheFileByteForByte)
{
    juce::MemoryBlock file;
    ASSERT_TRUE (juce::File (DORVA_USER_GUIDE_FILE).loadFileAsData (file));
    // This is an assert, so the memcmp below never reads past the shorter of the two buffers.
    ASSERT_EQ (dorva::userGuideHtmlSize(), file.getSize());
    EXPECT_EQ (0, std::memcmp (dorva::userGuideHtml(), file.getData(), file.getSize()));
    EXPECT_EQ (std::strlen (dorva::userGuideHtml()), dorva::userGuideHtmlSize())
        << "NUL-terminated, no NUL inside";
}

TEST (UserGuide, IsOneCompletePageThatNeedsNothingFromOutside)
{
    const auto page = embeddedGuide();
    EXPECT_TRUE (page.startsWith ("<!DOCTYPE html>"));
    EXPECT_TRUE (page.trimEnd().endsWith ("</html>"));
    EXPECT_TRUE (page.contains ("<meta charset=\"utf-8\">"));
    // Each marker would mean the page pulls an image, stylesheet or script from elsewhere;
    // matching ignores case, so "<IMG" also fails.
    for (auto* outside : { "<img", "src=", "<link", "url(", "<script", "docs/images" })
        EXPECT_FALSE (page.containsIgnoreCase (outside)) << outside;
}

TEST (UserGuide, CoversEveryTabAndTheTroubleshooting)
{
    const auto page = embeddedGuide();
    for (auto* heading : { "<h3>Device</h3>", "<h3>Velocity curves</h3>", "<h3>Keys assign.</h3>",
                           "<h3>Keys sensitivity</h3>", "<h3>Timings</h3>", "<h3>Misc.</h3>",
                           "<h3>Bluetooth</h3>", "<h3>Help and Brenna website</h3>",
                           "<h2>Troubleshooting</h2>", "<h2>Where settings and backups live</h2>" })
        EXPECT_TRUE (page.contains (heading)) << heading;
    // The install section is for the README only: the program is installed already.
    EXPECT_FALSE (page.contains ("apt-get install"));
}

} // namespace UserGuideTestsFile
