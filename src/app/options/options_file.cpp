/*
 * Writes and reads the options file text. formatOptionsFile walks groups and saved rows in table
 * order, writing numbers in decimal or hex and letting text rows supply their own values.
 * readOptionsFile checks the first four bytes to pass programmable keys files on, then rewinds and
 * feeds lines from readLine into LineReader. LineReader ignores option lines until a header,
 * applies each recognised name through Options::set or the row's text handler, and stops at an end
 * marker. Writer and reader share the line cap, so every written line reads back whole.
 */
#include "app/options/options_file.h"

#include "app/errors.h"
#include "app/options/options.h"
#include "app/options/text_scan.h"

#include <cinttypes>
#include <cstdio>

namespace sx {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Names options had in files of earlier versions, read as today's.
struct FormerName {
    std::string_view former;
    std::string_view current;
};
// Consulted only when a name matches no current row.
constexpr FormerName kFormerNames[] = {
    {"Playback: DirectSound Device", "Playback: Output Device"},
};

// Rows that allow negatives are written in decimal, others in hex: value 255 with minimum 0 gives
// "name = 0xFF", value -5 with minimum -10 gives "name = -5".
void appendNumber(std::string& out, const OptionEntry& row) {
    char text[24];
    if (row.minimum() < 0)
        std::snprintf(text, sizeof text, " = %" PRId32, row.value());
    else
        std::snprintf(text, sizeof text, " = 0x%" PRIX32, static_cast<std::uint32_t>(row.value()));
    out += row.name();
    out += text;
    out += kLineEnd;
}

// A line the reader will take back whole: no line breaks, and not longer
// than the reader holds. Text values come from outside (folder names, font
// faces), and a value spread over two lines could read back as another
// option.
bool readableLine(std::string_view line) {
    // Compared with the reader's cap, so a written line is never cut when read back.
    return line.size() <= kMaxOptionsLine && line.find_first_of("\r\n") == std::string_view::npos;
}

void appendTextRow(std::string& out, const OptionEntry& row) {
    std::vector<std::string> pieces;
    row.textHandler().write(pieces);
    // Rows that write their own lines give whole lines; any that could not be read back are
    // dropped one by one.
    if (row.writesOwnLines()) {
        for (const std::string& line : pieces) {
            if (!readableLine(line)) continue;
            out += line;
            out += kLineEnd;
        }
        return;
    }
    // Only the first piece is used for a single-line text row; further pieces are ignored.
    std::string line = std::string(row.name()) + " = ";
    // A value that cannot be read back is written empty, which reads as "no
    // change".
    if (!pieces.empty() && readableLine(line + pieces.front())) line += pieces.front();
    out += line;
    out += kLineEnd;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One line: ends at LF, drops CR, holds at most kMaxOptionsLine characters
// (the next character is then dropped and the line ends). False at the end
// of the source when nothing was read.
bool readLine(ByteSource& source, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = source.next()) >= 0;) {
        any = true;
        if (c == '\r') continue;
        // Example: with 299 characters held, the 300th is consumed and dropped and the line ends;
        // the 301st starts the next line. A CR is skipped before this check, so it never ends a
        // line.
        if (c == '\n' || line.size() == kMaxOptionsLine) return true;
        line.push_back(static_cast<char>(c));
    }
    // A last line without LF still counts; a source that ends in LF yields no extra empty line.
    return any;
}

enum class LineResult { Continue, End };

class LineReader {
public:
    explicit LineReader(Options& options) : options_(options) {}
    [[nodiscard]] bool headerSeen() const { return headerSeen_; }

    LineResult take(std::string_view line) {
        // Directive lines: the word after '#' up to the first blank is compared without case, so
        // the written "#Sonorix_options" and "#End" match; other '#' lines are skipped.
        if (!line.empty() && line.front() == '#') {
            std::string_view word = line.substr(1);
            std::size_t end = 0;
            while (end < word.size() && !isBlank(word[end]))
                ++end;
            word = word.substr(0, end);
            if (textscan::equalsIgnoreCase(word, "END")) return LineResult::End;
            if (textscan::equalsIgnoreCase(word, "SONORIX_OPTIONS")) headerSeen_ = true;
            return LineResult::Continue;
        }
        // Option lines before the header are ignored.
        if (headerSeen_) takeOption(line);
        return LineResult::Continue;
    }

private:
    void takeOption(std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        // At most kMaxOptionName characters before '=' form the name, then trailing blanks go;
        // leading blanks stay, so " Name = 1" finds no row.
        std::string_view name = line.substr(0, std::min(equals, kMaxOptionName));
        while (!name.empty() && isBlank(name.back()))
            name.remove_suffix(1);
        OptionEntry* row = options_.findByName(name);
        for (const FormerName& entry : kFormerNames)
            if (!row && name == entry.former) row = options_.findByName(entry.current);
        if (!row) return;

        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && isBlank(value.front()))
            value.remove_prefix(1);
        if (!row->hasTextHandler()) {
            // Goes through set, so the read number is clamped and the change handler runs.
            options_.set(*row, textscan::optionNumber(value));
            return;
        }
        // For a quoted value the text up to the next quote is taken, or the rest of the line
        // without one: "abc" x reads as abc.
        if (!row->writesOwnLines() && !value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            value = value.substr(0, value.find('"'));
        }
        row->textHandler().read(value);
    }

    Options& options_;
    bool headerSeen_ = false;
};

} // namespace

std::string formatOptionsFile(const Options& options) {
    std::string out;
    out += kOptionsHeader;
    out += kLineEnd;
    for (const auto& group : options.groups()) {
        for (const OptionEntry& row : group->rows) {
            if (!row.saved()) continue;
            if (row.hasTextHandler())
                appendTextRow(out, row);
            else
                appendNumber(out, row);
        }
    }
    out += kOptionsEnd;
    out += kLineEnd;
    return out;
}

void readOptionsStream(Options& options, ByteSource& source, std::string_view fileName) {
    LineReader reader(options);
    std::string line;
    line.reserve(kMaxOptionsLine);
    while (readLine(source, line))
        if (reader.take(line) == LineResult::End) break;
    // Checked only after reading, so rows set by earlier lines stay set when this throws.
    if (!reader.headerSeen()) throw SX_Error_File(kNotValidConfigText, fileName);
}

void readOptionsFile(Options& options, const std::string& path) {
    PlainFileReader file(path);
    std::string magic;
    // A file shorter than four bytes cannot match the magic and is read as an options file.
    for (int i = 0, c; i < 4 && (c = file.next()) >= 0; ++i)
        magic.push_back(static_cast<char>(c));
    if (magic == kProgrammableKeysMagic) {
        if (!options.programmableKeysReader()) throw SX_Error_File(kNotValidConfigText, path);
        options.programmableKeysReader()(path);
        return;
    }
    // Rewound so the sniffed bytes are read again as part of the first line.
    file.rewind();
    readOptionsStream(options, file, path);
}

void writeOptionsFile(const Options& options, const std::string& path) {
    replaceFileContents(path, formatOptionsFile(options));
}

} // namespace sx
