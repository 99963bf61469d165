// The About view's, the network dialog's and the Support Us page's text helpers, and the
// embedded documents.
#include "MQAboutView.h"
#include "MQDialogNetworkInterfaces.h"
#include "MQDialogSupportUs.h"
#include "MQOptionsSupportUsView.h"
#include "Moniquor.h"

#include "v/v_GUILabel.h"

#include "v/v_Codec.h"
#include "v/v_HTMLText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each compressed document is declared with its byte count; InflateAndReadAsText passes each pair
// to v::InflateBuffer together.
extern const unsigned char mq_about_license_z[];
extern const std::size_t mq_about_license_z_size;
extern const unsigned char mq_about_privacy_z[];
extern const std::size_t mq_about_privacy_z_size;
extern const unsigned char mq_about_acknowledgements_z[];
extern const std::size_t mq_about_acknowledgements_z_size;

namespace MQ_TEST_FILE {

namespace {

// A machine with loopback, a wired interface with IPv4 and a link-local IPv6 address, and a
// long-named interface with only an IPv6 address, in the library's order.
class InterfaceList : public ::testing::Test {
protected:
    // The third field marks an IPv6 address: with IPv6 turned off, the two true rows drop out of
    // the text and the false rows stay.
    std::vector<MQInterfaceAddress> entries{
        {"lo", "127.0.0.1", false},
        {"eth0", "192.168.1.20", false},
        {"lo", "::1", true},
        {"eth0", "fe80::1%eth0", true},
        {"wlp0s20f3", "2001:db8::5", true},
    };
};

} // namespace

// With IPv6 off, only lo and eth0 are shown. The name column is therefore four wide, and "lo" gets
// two blanks before the tab. The hidden nine-letter name does not widen the column.
TEST_F(InterfaceList, IPv4OnlyPadsToTheLongestShownName) {
    EXPECT_EQ(MQFormatNetworkInterfaces(entries, false), "lo  \t127.0.0.1\neth0\t192.168.1.20\n");
}

// With IPv6 on, the widest name is wlp0s20f3 at nine characters. "lo" gets seven blanks of padding
// and "eth0" five. Rows follow the list's order and are not grouped by interface name.
TEST_F(InterfaceList, IPv6WidensTheNameColumnAndKeepsListOrder) {
    EXPECT_EQ(MQFormatNetworkInterfaces(entries, true),
              "lo       \t127.0.0.1\n"
              "eth0     \t192.168.1.20\n"
              "lo       \t::1\n"
              "eth0     \tfe80::1%eth0\n"
              "wlp0s20f3\t2001:db8::5\n");
}

// An empty list gives empty text, with no header and no trailing newline. So does a list whose
// only entry is IPv6 while IPv6 is off.
TEST_F(InterfaceList, NothingShownGivesEmptyText) {
    EXPECT_EQ(MQFormatNetworkInterfaces({}, true), "");
    EXPECT_EQ(MQFormatNetworkInterfaces({{"wlan0", "fe80::2", true}}, false), "");
}

// Each control byte in a name becomes '?': both escape bytes and the newline. The printable bytes
// between them stay, so a name can neither end its row early nor carry an escape sequence into the
// text.
TEST_F(InterfaceList, ControlBytesInNamesNeverReachTheText) {
    EXPECT_EQ(MQFormatNetworkInterfaces({{"ev\x1b" "cff0000ff\x1bil\n", "10.0.0.1", false}}, false),
              "ev?cff0000ff?il?\t10.0.0.1\n");
}

// The link text is the title, " - " and the price. Each " (Moniquor)" in the title goes, with its
// leading blank. The removal is a single pass, so the last case keeps the "(Moniquor)" that the
// removal leaves behind. An empty price still keeps the separator. The language field does not
// change the text.
TEST(SupportItems, LinkTexts) {
    const struct {
        MQIAPItem item;
        const char* text;
    } cases[] = {
        {{"mq.support.small", "Pocket Change", "", "$5.00", "en"}, "Pocket Change - $5.00"},
        {{"mq.support.large", "Generous Contribution (Moniquor)", "", "20,00 \xE2\x82\xAC", "de"},
         "Generous Contribution - 20,00 \xE2\x82\xAC"},
        {{"mq.support.medium", "Kind (Moniquor) Gesture (Moniquor)", "", "$10.00", "en"}, "Kind Gesture - $10.00"},
        {{"mq.support.medium", "Kind Gesture", "", "", "en"}, "Kind Gesture - "},
        // The suffix is removed once where removing it makes another.
        {{"x", "A (Moni (Moniquor)quor)", "", "1", "en"}, "A (Moniquor) - 1"},
    };
    // The title is streamed so that a failing case says which item it was.
    for (const auto& c : cases) EXPECT_EQ(MQSupportItemLinkText(c.item), c.text) << c.item.title;
}

// Only the three lower-case ids give a page, each with its own final number. An id in another
// case, an unknown id or an empty server each give empty text instead of a URL.
TEST(SupportItems, DonationPagesByIdOnly) {
    const std::string server = "https://donate.invalid";
    EXPECT_EQ(MQSupportItemURL(server, "mq.support.small"), server + "/moniquor/support-us/500");
    EXPECT_EQ(MQSupportItemURL(server, "mq.support.medium"), server + "/moniquor/support-us/1000");
    EXPECT_EQ(MQSupportItemURL(server, "mq.support.large"), server + "/moniquor/support-us/2000");
    EXPECT_EQ(MQSupportItemURL(server, "MQ.SUPPORT.LARGE"), "");
    EXPECT_EQ(MQSupportItemURL(server, "mq.support.huge"), "");
    EXPECT_EQ(MQSupportItemURL("", "mq.support.large"), "");
}

// The expected text is the build type of the tree this test was built in, plus a suffix naming the
// sanitizers when the build uses them.
TEST(AboutTexts, BuildTypeIsTheTreesOwn) {
    std::string want = MQ_TEST_BUILD_TYPE;
#if defined(MQ_SANITIZE_ADDRESS)
    want += "+ASan+UBSan";
#elif defined(MQ_SANITIZE_THREAD)
    want += "+TSan";
#endif
    EXPECT_EQ(v::GetBuildType(), want);
}

TEST(AboutTexts, SystemInfoBuildLineAndDomain) {
    // The build line is appended on a line of its own only when the flag is true.
    EXPECT_EQ(MQSystemInfoText("info", false, ""), "info");
    EXPECT_EQ(MQSystemInfoText("info", true, "0123abcd"), "info\n0123abcd");
    // The stamp, the bit width with "-bit" and the build type are joined with two blanks between
    // each.
    EXPECT_EQ(MQBuildInfoText("Dec 3 2026 09:05:01", 64, "Release"), "Dec 3 2026 09:05:01  64-bit  Release");
    EXPECT_EQ(MQBuildInfoText("Jan 21 2027 23:59:59", 32, "Debug"), "Jan 21 2027 23:59:59  32-bit  Debug");
    // The compiler's date has a blank before a one-digit day; the stamp has one blank.
    EXPECT_EQ(v::FormatBuildDate("Dec  3 2026", "09:05:01"), "Dec 3 2026 09:05:01");
    EXPECT_EQ(v::FormatBuildDate("Jan 21 2027", "23:59:59"), "Jan 21 2027 23:59:59");
    // Only the host is kept, without the scheme or the path, and its characters are put one blank
    // apart; empty input gives empty text.
    EXPECT_EQ(MQSpacedDomain("https://example.org/moniquor"), "e x a m p l e . o r g");
    EXPECT_EQ(MQSpacedDomain(""), "");
}

// The documents inflate; the privacy policy names what is sent and how to turn it off; every
// acknowledged component keeps its licence text with its blank lines in the preformatted view.
TEST(AboutDocuments, InflateAndReadAsText) {
    // Each buffer is inflated with its own size. The finds below then report the missing text by
    // name.
    const std::string license = v::InflateBuffer(mq_about_license_z, mq_about_license_z_size);
    const std::string privacy = v::InflateBuffer(mq_about_privacy_z, mq_about_privacy_z_size);
    const std::string acks = v::InflateBuffer(mq_about_acknowledgements_z, mq_about_acknowledgements_z_size);
    EXPECT_NE(license.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    EXPECT_NE(license.find("Version 3, 29 June 2007"), std::string::npos);
    for (const char* text : {"/moniquor/appcast/linux/", "app_key", "device_id", "begin_session=1", "session_duration=30",
                             "end_session=1", "--general.update=false", "--general.usage=false",
                             "Send anonymous usage statistics", "Automatically check for updates", "app.dat"})
        EXPECT_NE(privacy.find(text), std::string::npos) << text;

    // The true argument asks for the view in which blank lines survive; the check for a double
    // newline before "Files: " depends on it.
    const std::string shown = v::HTMLToDisplayText(acks, true);
    // Each component name must appear between the same pair of escape sequences, so every name is
    // formatted alike in the display text.
    for (const char* name : {"JUCE", "POCO C++ Libraries", "Expat XML parser", "PCRE", "zlib", "GLFW", "Xlib", "FreeType",
                             "glslang", "SPIRV-Cross", "stb", "UTF8-CPP", "oscpack", "ALSA library", "JACK", "libcurl",
                             "Avahi", "DejaVu Fonts", "IcoMoon-Free"})
        EXPECT_NE(shown.find("\x1bs+2\x1b" + std::string(name) + "\x1bs\x1b"), std::string::npos) << name;
    EXPECT_NE(shown.find("\n\nFiles: "), std::string::npos);
    // No entity escape may survive. Entities come out as their characters, as the angle-bracketed
    // text checked next shows.
    EXPECT_EQ(shown.find("&lt;"), std::string::npos);
    EXPECT_NE(shown.find("<sean@nothings.org>"), std::string::npos);
}

// Without an application the page's items event is unbound, so the built-in list arrives at
// once; later lists retitle only the links they name, the last item of an id winning.
TEST(SupportUsPage, ItemListsRetitleTheirLinks) {
    // The global application pointer is saved and then nulled, so the page is built without an
    // application. It is put back once the page is released.
    Moniquor* saved = g_moniquor;
    g_moniquor = nullptr;
    auto* page = new MQOptionsSupportUsView();
    // The built-in titles and prices are there before any item list arrives.
    EXPECT_EQ(page->GetLink("mq.support.small")->GetText(), "Pocket Change - $5.00");
    EXPECT_EQ(page->GetLink("mq.support.medium")->GetText(), "Kind Gesture - $10.00");
    EXPECT_EQ(page->GetLink("mq.support.large")->GetText(), "Generous Contribution - $20.00");

    // The upper-case id and the unknown id change nothing. The two entries for the large id show
    // that the later one wins, and that its " (Moniquor)" is stripped in the link.
    std::vector<MQIAPItem> items{{"MQ.SUPPORT.SMALL", "Ignored", "", "$1", "en"},
                                 {"mq.support.unknown", "Ignored", "", "$1", "en"},
                                 {"mq.support.large", "First", "", "$30.00", "en"},
                                 {"mq.support.large", "Big Thanks (Moniquor)", "", "25,00 \xE2\x82\xAC", "de"}};
    page->itemsEvent.Notify(nullptr, items);
    EXPECT_EQ(page->GetLink("mq.support.small")->GetText(), "Pocket Change - $5.00");
    EXPECT_EQ(page->GetLink("mq.support.large")->GetText(), "Big Thanks - 25,00 \xE2\x82\xAC");
    // An empty list leaves the titles as they are and does not restore the built-in ones.
    page->itemsEvent.Notify(nullptr, std::vector<MQIAPItem>());
    EXPECT_EQ(page->GetLink("mq.support.large")->GetText(), "Big Thanks - 25,00 \xE2\x82\xAC");
    // An id met only in an item list creates no link, so GetLink gives null for it.
    EXPECT_EQ(page->GetLink("mq.support.unknown"), nullptr);
    page->release();
    g_moniquor = saved;
}

}  // namespace MQ_TEST_FILE
