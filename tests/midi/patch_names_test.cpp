#include "midi/patch_names/patch_name_startup.h"
#include "midi/patch_names/patch_names.h"

#include "app/errors.h"
#include "files/file_test_support.h"
#include "recording_sink.h"
#include "build_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sx {
namespace {

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

PatchDevice device(std::string name, std::uint32_t channels = 0, std::string port = {},
                   PatchNameType type = PatchNameType::None) {
    PatchDevice out;
    out.name = std::move(name);
    out.channels = channels;
    out.port = std::move(port);
    out.type = type;
    return out;
}

PatchNameList read(const std::string& text, bool merge = false) {
    PatchNameList list;
    readPatchNamesText(list, text, "test.txt", merge);
    return list;
}

TEST(PatchNames, ReaderEdgeCases) {
    const PatchNameList list = read(crlf({
        "#Device before the header is ignored",
        "#sonorix_PATCHNAMES",   // the header in any case
        "#BankName 3,Too early", // no device yet
        "#Device Synth",
        "#Port  Port with a leading blank",
        "#Channels 1,10,17,0,x,2", // 17, 0 and x are no channels
        "#NameType UserDefined",   // without a bank count: stays None
        "#BankName 3,Before the count",
        "#NumBanks 3",
        "#BankNumMapping 2,16385", // out of range: ignored
        "#BankNumMapping 4,5",     // no such bank
        "#BankNumMapping 3,129",
        "3/001:Pad",
        "3/001:Second pad", // the first name of a preset stays
        "3/129:No such preset",
        "4/001:No such bank",
        "#DEVICEX Not a keyword",
        "#device", // a device without a name
        "#End",
    }));
    ASSERT_EQ(list.devices().size(), 2u);
    const PatchDevice& synth = list.devices()[0];
    EXPECT_EQ(synth.name, "Synth");
    EXPECT_EQ(synth.port, " Port with a leading blank");
    EXPECT_EQ(synth.channels, (1u << 0) | (1u << 9) | (1u << 1));
    EXPECT_EQ(synth.type, PatchNameType::UserDefined); // made so by the bank count
    ASSERT_EQ(synth.banks.size(), 3u);
    EXPECT_EQ(synth.banks[2].name, "");
    EXPECT_EQ(synth.banks[1].mapping, 0u);
    EXPECT_EQ(synth.banks[2].mapping, 129u);
    EXPECT_EQ(synth.banks[2].names.name(1), "Pad");
    EXPECT_TRUE(synth.banks[0].names.empty());
    EXPECT_EQ(list.devices()[1].name, "");

    const PatchNameList untyped =
        read(crlf({"#Sonorix_patchnames", "#Device A", "#NameType UserDefined", "#NameType XG",
                   "#Device B", "#NameType UserDefined", "#End"}));
    EXPECT_EQ(untyped.devices()[0].type, PatchNameType::XG);
    EXPECT_EQ(untyped.devices()[1].type, PatchNameType::None);
}

TEST(PatchNames, LongLinesAreCutAndTheirRestReadOn) {
    // A line over 299 characters continues as the next line: here the rest
    // of a bank name line is a patch name line of its own.
    const std::string bankLine = "#BankName 1," + std::string(299 - 12, 'b');
    ASSERT_EQ(bankLine.size(), 299u);
    const PatchNameList list = read(crlf({
        "#Sonorix_patchnames",
        "#Device D",
        "#Port " + std::string(40, 'p'),
        "#NumBanks 1",
        bankLine + "1/005:Tail",
        "#End",
    }));
    ASSERT_EQ(list.devices().size(), 1u);
    EXPECT_EQ(list.devices()[0].port, std::string(31, 'p'));
    EXPECT_EQ(list.devices()[0].banks[0].name, std::string(128, 'b'));
    EXPECT_EQ(list.devices()[0].banks[0].names.name(5), "Tail");
}

TEST(PatchNames, ErrorsKeepWhatWasRead) {
    PatchNameList list;
    list.devices().push_back(device("Kept"));
    try {
        readPatchNamesText(list, crlf({"#Device X", "#End"}), "list.txt", false);
        FAIL() << "no header";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "\"list.txt\" is not a valid patch name list.");
    }
    EXPECT_EQ(list.devices().size(), 1u);

    // Without "#End" the text was cut short: a read error, the devices read
    // so far stay (the header cleared the old ones).
    try {
        readPatchNamesText(list, crlf({"#Sonorix_patchnames", "#Device New"}), "list.txt", false);
        FAIL() << "no end";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Read error accessing file \"list.txt\".");
    }
    ASSERT_EQ(list.devices().size(), 1u);
    EXPECT_EQ(list.devices()[0].name, "New");

    // Merging keeps the list the file adds to.
    readPatchNamesText(list, crlf({"#Sonorix_patchnames", "#Device Added", "#End"}), "x", true);
    ASSERT_EQ(list.devices().size(), 2u);
    EXPECT_EQ(list.devices()[1].name, "Added");
}

PatchNameList richList() {
    PatchNameList list;
    const PatchDevice gm = device("Sound module", 0x0201, "Synth:out 128:0", PatchNameType::GM);
    PatchDevice user = device("Rack", 0xFFFF, "Rack port", PatchNameType::UserDefined);
    user.banks.resize(2);
    user.banks[0].name = "Factory";
    user.banks[0].mapping = 1;
    user.banks[0].names.setName(1, "Warm Strings");
    user.banks[0].names.setName(128, "Last");
    user.banks[1].mapping = kMaxBankNumber;
    user.banks[1].names.setName(64, "Bell: with a colon");
    list.devices() = {gm, user, device("Mute", 0x8000)};
    return list;
}

TEST(PatchNames, SaveThenLoadGivesTheSameList) {
    test::ScratchFolder folder;
    const PatchNameList list = richList();
    const std::string path = folder.file("PatchNames.txt");
    savePatchNames(list, path);
    const auto bytes = test::readWholeFile(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 21), "#Sonorix_patchnames\r\n");
    EXPECT_NE(text.find("#Channels 1,10\r\n"), std::string::npos);
    EXPECT_NE(text.find("#BankNumMapping 2,16384\r\n2/001:\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), "\r\n#End\r\n");

    PatchNameList back;
    loadPatchNames(back, path, false);
    EXPECT_EQ(back, list);

    // A typed name with a line end stays on its line.
    PatchNameList typed;
    typed.devices().push_back(device("Two\r\nLines"));
    EXPECT_EQ(read(patchNamesText(typed)).devices().at(0).name, "Two  Lines");
}

TEST(PatchNames, ADeviceHoldsAtMost128Banks) {
    // More banks could not be named, and a saved count above 128 would not
    // read back.
    PatchNameList list =
        read(crlf({"#Sonorix_patchnames", "#Device D", "#NumBanks 100", "#NumBanks 100", "#End"}));
    ASSERT_EQ(list.devices()[0].banks.size(), 128u);
    EXPECT_EQ(read(patchNamesText(list)), list);
}

TEST(PatchNames, LookUp) {
    PatchNameList list = richList();
    // A device of type None on the same port and channels answers nothing,
    // so the next device decides.
    list.devices().insert(list.devices().begin(), device("Silent", 0xFFFF, "Rack port"));
    BankList banks;
    banks.banks().resize(2);
    banks.banks()[0].patches.setName(5, "GM five");
    banks.banks()[1].mapping = 8193;
    banks.banks()[1].patches.setName(5, "XG five");
    list.devices().push_back(device("XG", 0x0004, "Synth:out 128:0", PatchNameType::XG));

    struct Case {
        PatchQuery query;
        std::string name;
    };
    const Case cases[] = {
        {{"Synth:out 128:0", 1, 0, 5}, "GM five"}, // GM: any bank
        {{"Synth:out 128:0", 10, 8193, 5}, "GM five"},
        {{"Synth:out 128:0", 3, 8193, 5}, "XG five"}, // XG: the bank list's bank
        {{"Synth:out 128:0", 3, 1, 5}, ""},           // no such XG bank
        {{"Synth:out 128:0", 2, 0, 5}, ""},           // no device on channel 2
        {{"Rack port", 7, 1, 1}, "Warm Strings"},     // past the None device
        {{"Rack port", 7, 1, 128}, "Last"},
        {{"Rack port", 7, 16384, 64}, "Bell: with a colon"},
        {{"Rack port", 7, 2, 1}, ""}, // no bank with that number
        {{"Rack port", 7, 1, 0}, ""}, // presets are 1..128
        {{"Rack port", 7, 1, 129}, ""},
        {{"Other port", 1, 0, 5}, ""},
        {{"Synth:out 128:0", 0, 0, 5}, ""}, // channels are 1..16
    };
    for (const Case& c : cases)
        EXPECT_EQ(patchName(list, banks, c.query), c.name)
            << c.query.portName << " ch " << c.query.channel << " bank " << c.query.bank
            << " preset " << c.query.preset;
    EXPECT_EQ(patchName(list, BankList(), {"Synth:out 128:0", 1, 0, 5}), "");

    // A system name longer than a list keeps is found by its first 31
    // characters, as the list stored it.
    const std::string alsa = "FLUID Synth (4711):Synth input port (4711:0) 128:0";
    PatchDevice fluid = device("Fluid", 0xFFFF, std::string(patchPortName(alsa)));
    fluid.type = PatchNameType::GM;
    list.devices().push_back(fluid);
    EXPECT_EQ(patchName(list, banks, {alsa, 1, 0, 5}), "GM five");
    EXPECT_EQ(patchName(list, banks, {alsa.substr(0, 30), 1, 0, 5}), "");
}

TEST(BankList, ReadsItsFormat) {
    const BankList banks =
        readBankListText("\t1:before the count is ignored\r"
                         "#banks 3\n"
                         "  1:General\r\n"
                         "1=0\n"
                         "1/001:Piano\n"
                         "1/001:Piano again\n" // a table entry: the last one stands
                         "2=16385\n"           // out of range
                         "2=8193\n"
                         "2/128:Top\n"
                         "3/000:none\n"
                         "4/001:no such bank\n"
                         "x1/001:not a bank line\n"
                         "3:" +
                             std::string(150, 'n') + "\n",
                         "banks.txt");
    ASSERT_EQ(banks.banks().size(), 3u);
    EXPECT_EQ(banks.banks()[0].name, "General");
    EXPECT_EQ(banks.banks()[0].patches.name(1), "Piano again");
    EXPECT_EQ(banks.banks()[1].mapping, 8193u);
    EXPECT_EQ(banks.banks()[1].patches.name(128), "Top");
    EXPECT_TRUE(banks.banks()[2].patches.empty());
    EXPECT_EQ(banks.banks()[2].name.size(), 128u);
    EXPECT_EQ(banks.findByMapping(8193), &banks.banks()[1]);

    EXPECT_THROW((void)readBankListText("1:no count\n#Banks 0\n", "b.txt"), SX_Error_File);
}

TEST(BankList, OurStandardNames) {
    const BankList banks = loadBankList(test::sourceDir() + "/data/PatchNames_XG.txt");
    ASSERT_GE(banks.banks().size(), 2u);
    const auto& gm = banks.banks()[0].patches;
    for (std::uint32_t preset = 1; preset <= 128; ++preset)
        EXPECT_FALSE(gm.name(preset).empty()) << "GM preset " << preset;
    EXPECT_EQ(gm.name(1), "Acoustic Grand Piano");
    EXPECT_EQ(gm.name(41), "Violin");
    EXPECT_EQ(gm.name(128), "Gunshot");
    // XG normal voices: bank select 0/0, which the instrument's bank 1 sends.
    const BankList::Bank* xg = banks.findByMapping(1);
    ASSERT_NE(xg, nullptr);
    for (std::uint32_t preset = 1; preset <= 128; ++preset)
        EXPECT_FALSE(xg->patches.name(preset).empty()) << "XG preset " << preset;
    ASSERT_NE(banks.findByMapping(127 * 128 + 1), nullptr); // the drum kits
    EXPECT_EQ(banks.findByMapping(127 * 128 + 1)->patches.name(1), "Standard Kit");
}

// Points $XDG_CONFIG_HOME at a scratch folder for one test.
class ConfigFolder {
public:
    ConfigFolder() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old != nullptr) old_ = old;
        hadOld_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        std::filesystem::create_directories(folder.path() / "sonorix");
    }
    ~ConfigFolder() {
        if (hadOld_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    [[nodiscard]] std::string file(std::string_view name) const {
        return (folder.path() / "sonorix" / name).string();
    }
    test::ScratchFolder folder;

private:
    std::string old_;
    bool hadOld_ = false;
};

TEST(PatchNameStartup, WarnsOnlyAboutAMissingBankList) {
    {
        ConfigFolder config;
        test::SinkScope messages;
        PatchNameSet set;
        set.banks.banks().resize(1); // left from before: the failed load empties it
        loadStartupPatchNames(set);
        ASSERT_EQ(messages.sink.shown.size(), 1u);
        EXPECT_EQ(messages.sink.shown[0].text, "Could not load XG patch name list.");
        EXPECT_EQ(messages.sink.shown[0].title, kWarningTitle);
        EXPECT_EQ(messages.sink.shown[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(set.banks.empty());
        EXPECT_TRUE(set.user.devices().empty());
    }
    {
        ConfigFolder config;
        std::filesystem::copy_file(test::sourceDir() + "/data/PatchNames_XG.txt",
                                   config.file("PatchNames_XG.txt"));
        savePatchNames(richList(), config.file("PatchNames.txt"));
        test::SinkScope messages;
        PatchNameSet set;
        loadStartupPatchNames(set);
        EXPECT_TRUE(messages.sink.shown.empty());
        EXPECT_EQ(set.user, richList());
        EXPECT_EQ(patchName(set.user, set.banks, {"Synth:out 128:0", 1, 0, 1}),
                  "Acoustic Grand Piano");
    }
}

} // namespace
} // namespace sx
