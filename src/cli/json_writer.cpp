/*
 * Gathers JSON text in a string and hands it to the stream once at least 64 KiB has built up
 * before a new value, and again on flush or destruction. levels_ holds one entry per open object
 * or array and records whether it has a member yet. beforeValue uses that entry to put a comma and
 * a line break in front of each key or element, and afterKey_ keeps the value that follows a key
 * on the key's line. Begin and end calls must pair, because close pops the innermost level.
 */
#include "cli/json_writer.h"

#include "app/text.h"

#include <charconv>
#include <ostream>

namespace sx {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

JsonWriter::JsonWriter(std::ostream& out, int indent) : out_(out), indent_(indent) {
    // This leaves headroom past kFlushAt: the flush check runs only before a value, so one value's
    // text can land after the buffer has already reached the threshold.
    buffer_.reserve(kFlushAt + 4096);
}

JsonWriter::~JsonWriter() {
    flush();
}

void JsonWriter::flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void JsonWriter::newLine(std::size_t depth) {
    buffer_ += '\n';
    buffer_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

// Separates the value from the one before it and indents it; a value that
// follows its key goes on the key's line.
void JsonWriter::beforeValue() {
    if (buffer_.size() >= kFlushAt) flush();
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A top-level value has no enclosing list, so it gets neither a comma nor a line break.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) buffer_ += ',';
    level.empty = false;
    newLine(levels_.size());
}

void JsonWriter::beginObject() {
    beforeValue();
    buffer_ += '{';
    // {true} sets object, and empty starts true, so the first member gets no comma.
    levels_.push_back({true});
}

void JsonWriter::close(char bracket) {
    const Level level = levels_.back();
    levels_.pop_back();
    // An empty container closes straight after its opening bracket, as {} or []. Otherwise the
    // bracket goes on a new line at the parent's depth. For example, beginObject, key("a"),
    // value(1), endObject writes an opening brace, a line break, two spaces, "a": 1, a line break
    // and the closing brace.
    if (!level.empty) newLine(levels_.size());
    buffer_ += bracket;
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    buffer_ += '[';
    levels_.push_back({false});
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    escaped(name);
    buffer_ += ": ";
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    escaped(text);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    buffer_ += flag ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    buffer_ += "null";
}

void JsonWriter::signedNumber(std::int64_t number) {
    beforeValue();
    // 24 bytes covers the 20 characters of the longest int64 or uint64 text, so to_chars always
    // has room.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    buffer_.append(digits, result.ptr);
}

void JsonWriter::unsignedNumber(std::uint64_t number) {
    beforeValue();
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    buffer_.append(digits, result.ptr);
}

void JsonWriter::escaped(std::string_view text) {
    // Text that is not valid UTF-8 is first replaced by validText's version and escaped from
    // there.
    if (!isValidUtf8(text)) {
        escaped(validText(text));
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    buffer_ += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            buffer_ += "\\\"";
            break;
        case '\\':
            buffer_ += "\\\\";
            break;
        case '\b':
            buffer_ += "\\b";
            break;
        case '\f':
            buffer_ += "\\f";
            break;
        case '\n':
            buffer_ += "\\n";
            break;
        case '\r':
            buffer_ += "\\r";
            break;
        case '\t':
            buffer_ += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                buffer_ += "\\u00";
                buffer_ += kHex[static_cast<unsigned char>(c) >> 4];
                buffer_ += kHex[static_cast<unsigned char>(c) & 15];
            } else {
                buffer_ += c;
            }
        }
    }
    buffer_ += '"';
}

} // namespace sx
