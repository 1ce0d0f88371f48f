// The manual as the build tree has it: the names a musician meets in the
// program are all explained there, and nothing in it leads nowhere.

#include "sample_editing/sample_commands.h"
#include "shell/command_table.h"
#include "shell/manual_pages.h"
#include "synth_editing/synth_program.h"
#include "tracker_editing/command_selector.h"
#include "tracker_editing/tracker_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sx {
namespace {

namespace fs = std::filesystem;

// The folder comes from a build definition. pages() reads only the .html files directly in it, not
// those in subfolders.
const fs::path kManual = SONORIX_MANUAL_DIR;

// Each page is kept twice. The raw HTML serves the link and id checks, and the visible text serves
// the name searches, so a name split by inline markup still matches as the reader sees it.
struct Page {
    std::string html;
    std::string text; // without tags, entities decoded, spaces folded
};

// Replaces each entity of the table in turn. The next search starts just after the inserted
// character, so replaced text is not scanned again. &amp; comes last, so "&amp;lt;" ends as
// "&lt;", not "<". Entities not in the table stay as written.
std::string decodeEntities(std::string text) {
    static const std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"},     {"&gt;", ">"},     {"&quot;", "\""}, {"&nbsp;", " "},
        {"&middot;", "·"}, {"&hellip;", "…"}, {"&minus;", "−"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : kEntities) {
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + character.size()))
            text.replace(at, entity.size(), character);
    }
    return text;
}

// Tags that end a word; inline ones (<code>, <var>, <b>) do not.
bool separates(std::string_view tag) {
    // A listed tag becomes one space in the visible text, so text in neighbouring cells or items
    // does not join into one word. Any other tag vanishes without a gap, so "Re<b>do</b>" reads
    // "Redo".
    static const std::set<std::string_view> kBlocks = {
        "td", "th", "tr", "p", "li", "dt", "dd", "h1", "h2", "h3", "br", "div", "span", "nav", "a"};
    // A closing tag counts like its opening one.
    if (tag.starts_with('/')) tag.remove_prefix(1);
    // visibleText never passes the '>' on, so in practice only a blank cuts here: "td class=x"
    // gives "td".
    tag = tag.substr(0, tag.find_first_of(" >"));
    return kBlocks.count(tag) != 0;
}

// Walks the HTML once, dropping everything from '<' to '>'. It puts one space for each separating
// tag and turns newlines and tabs into spaces.
std::string visibleText(const std::string& html) {
    std::string out;
    std::string tag;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (inTag) {
            if (c == '>') {
                inTag = false;
                if (separates(tag)) out += ' ';
            } else {
                tag += c;
            }
            continue;
        }
        out += (c == '\n' || c == '\t') ? ' ' : c;
    }
    // Entities are decoded only after the tags are gone, so "&lt;code&gt;" stays visible text
    // instead of being taken for a tag.
    out = decodeEntities(out);
    std::string folded;
    for (const char c : out)
        if (c != ' ' || folded.empty() || folded.back() != ' ') folded += c;
    return folded;
}

// Read on the first call and kept for the rest of the process. Pages are keyed by file name alone,
// such as "index.html", which is how links and inManual name them. If the folder does not exist,
// std::filesystem::directory_iterator throws.
const std::map<std::string, Page>& pages() {
    static const std::map<std::string, Page> all = [] {
        std::map<std::string, Page> read;
        for (const fs::directory_entry& entry : fs::directory_iterator(kManual)) {
            if (entry.path().extension() != ".html") continue;
            std::ifstream file(entry.path());
            std::stringstream html;
            html << file.rdbuf();
            read[entry.path().filename().string()] = {html.str(), visibleText(html.str())};
        }
        return read;
    }();
    return all;
}

// On the page named, or on any page when `on` is empty.
bool inManual(std::string_view name, std::string_view on = {}) {
    // A plain, case-sensitive substring search in the visible text, so a name found inside a
    // longer word also counts.
    for (const auto& [file, page] : pages())
        if ((on.empty() || file == on) && page.text.find(name) != std::string::npos) return true;
    return false;
}

// "Save &As..." -> "Save As".
std::string menuText(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != '&') out += c;
    // Every '&' goes, and trailing dots go too, so a menu text ending in "..." is searched for
    // without them.
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

// Collects the names the program shows in its tables: selector rows, main-window and sample
// commands with menu marks stripped, and tracker key actions. Each must occur in the visible text
// of some page.
TEST(Manual, ExplainsEveryNameOfTheProgramsTables) {
    // Without index.html the folder is taken as having no manual, and the test stops here instead
    // of reporting every name as missing.
    ASSERT_TRUE(pages().count("index.html")) << "no manual in " << kManual;
    std::vector<std::string> names;
    for (const SelectorRow& row : selectorRows())
        names.emplace_back(row.name);
    for (const CommandInfo& info : mainWindowCommands())
        names.push_back(menuText(info.text));
    for (const SampleCommandInfo& info : sampleCommands())
        names.push_back(menuText(info.text));
    for (const TrackerKeyRow& row : trackerKeys())
        names.emplace_back(row.does);
    std::vector<std::string> missing;
    // Every missing name is gathered before reporting, so one failure lists them all.
    for (const std::string& name : names)
        if (!inManual(name)) missing.push_back(name);
    // Three letters are found anywhere: each program byte must be on its page
    // with what it does.
    for (const ProgramColumn column : {ProgramColumn::Volume, ProgramColumn::Waveform})
        for (const ProgramMnemonic& entry : programMnemonics(column))
            if (!inManual(std::string(entry.text) + (entry.operand ? " # " : " ") +
                              std::string(entry.help),
                          "synth-programs.html"))
                missing.emplace_back(entry.text);
    // A missing program mnemonic is reported by its text alone. What was searched was the whole
    // phrase: the text, then " # " when it takes an operand or " " when it does not, then its
    // help.
    EXPECT_TRUE(missing.empty()) << "not in the manual: " << testing::PrintToString(missing);
}

// Turns each %XX into its byte, so a link written with "%20" matches a file name with a space on
// disk. A '%' with fewer than two characters after it is copied as it stands.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Link {
    // File name of the page the link was found on.
    std::string from;
    std::string file; // empty: the same page
    // The part after '#'; empty when the target has none.
    std::string anchor;
    // True for src= attributes. These are checked to exist, but they do not count as a way to
    // reach a page.
    bool image = false;
};

// Finds every double-quoted href= or src= in each page's raw HTML, and skips http, https and
// mailto targets so only files of the manual folder remain. Entities are decoded before percent
// escapes: "a%20b.html#x&amp;y" gives file "a b.html" and anchor "x&y". A target such as "#top"
// gives an empty file. The list is built anew on each call.
std::vector<Link> links() {
    static const std::regex kLink(R"re((href|src)="([^"]*)")re");
    std::vector<Link> found;
    for (const auto& [name, page] : pages()) {
        for (auto it = std::sregex_iterator(page.html.begin(), page.html.end(), kLink);
             it != std::sregex_iterator(); ++it) {
            const std::string target = percentDecoded(decodeEntities((*it)[2]));
            if (target.starts_with("http:") || target.starts_with("https:") ||
                target.starts_with("mailto:"))
                continue;
            const std::size_t hash = target.find('#');
            found.push_back({name, target.substr(0, hash),
                             hash == std::string::npos ? "" : target.substr(hash + 1),
                             (*it)[1] == "src"});
        }
    }
    return found;
}

// Each file named must exist under the manual folder. Each anchor must appear as an exact id="..."
// in the raw HTML of that page.
TEST(Manual, EveryLinkAndPictureLeadsSomewhere) {
    std::vector<std::string> broken;
    for (const Link& link : links()) {
        // The screenshots are made at install (or by the target manual-shots);
        // desktop_gallery checks their names.
        if (link.image && link.file.starts_with("shots/") && !fs::exists(kManual / "shots"))
            continue;
        // A link with no file points into the page it is on.
        const std::string file = link.file.empty() ? link.from : link.file;
        if (!fs::exists(kManual / file)) {
            broken.push_back(link.from + " -> " + link.file);
            continue;
        }
        if (link.anchor.empty()) continue;
        // Only the .html pages that were read are searched for ids, so an anchor into any other
        // file is reported as broken.
        const auto page = pages().find(file);
        if (page == pages().end() ||
            page->second.html.find("id=\"" + link.anchor + "\"") == std::string::npos)
            broken.push_back(link.from + " -> " + file + "#" + link.anchor);
    }
    EXPECT_TRUE(broken.empty()) << testing::PrintToString(broken);
}

// Walks depth-first from index.html over page links, leaving out pictures and same-page anchors.
// Every .html page in the folder must be reached.
TEST(Manual, EveryPageCanBeReachedFromTheContents) {
    std::set<std::string> reached{"index.html"};
    std::vector<std::string> work{"index.html"};
    const std::vector<Link> all = links();
    while (!work.empty()) {
        const std::string page = work.back();
        work.pop_back();
        for (const Link& link : all)
            if (link.from == page && !link.image && !link.file.empty() &&
                reached.insert(link.file).second)
                work.push_back(link.file);
    }
    for (const auto& [name, page] : pages())
        EXPECT_TRUE(reached.count(name)) << name << " is linked from nowhere";
}

// manualPageFor maps a window title to a page, with an anchor where a section exists. For example,
// "Track Properties (Total Balance = -3)" is expected at windows.html#track-properties. The
// main-window title and the empty title both lead to main-window.html.
TEST(Manual, HelpOpensTheSectionOfTheWindowsTitle) {
    const struct {
        std::string_view title;
        bool mainWindow;
        std::string_view page;
    } kCases[] = {
        {"Find & Replace", false, "windows.html#find-replace"},
        {"Filtering...", false, "windows.html#filtering"},
        {"Instrument Properties - Envelopes", false,
         "windows.html#instrument-properties-envelopes"},
        {"Track Properties (Total Balance = -3)", false, "windows.html#track-properties"},
        {"MIDI Settings", false, "windows.html#midi-settings"},
        {"Plugins", false, "plugins.html#plugins-window"},
        {"Plugin Parameters", false, "plugins.html#plugin-parameters"},
        {"Plugin Effect", false, "plugins.html#sample-editor"},
        {"Sonorix Demo* - Sonorix V0.1.0", true, "main-window.html"},
        {"", false, "main-window.html"},
    };
    for (const auto& c : kCases) {
        const std::string page = manualPageFor(c.title, c.mainWindow);
        EXPECT_EQ(page, c.page) << c.title;
        const std::size_t hash = page.find('#');
        if (hash == std::string::npos) continue;
        // pages().at throws if the page part names no .html file that was read, and gtest counts
        // the exception as a failure too.
        EXPECT_NE(
            pages().at(page.substr(0, hash)).html.find("id=\"" + page.substr(hash + 1) + "\""),
            std::string::npos)
            << page;
    }
}

} // namespace
} // namespace sx
