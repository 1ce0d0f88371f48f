#pragma once
// Writes JSON as it goes, laid out exactly as nlohmann's dump(2) lays out
// the same document, so that output of any size needs no tree in memory.
// Strings that are not valid UTF-8 are written as model text would hold
// them (see app/text.h): the writer never fails on content.

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out, int indent = 2);
    ~JsonWriter(); // flushes what is left
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value inside an object.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(bool flag);
    template <std::integral T>
    requires(!std::same_as<T, bool>) void value(T number) {
        if constexpr (std::signed_integral<T>)
            signedNumber(number);
        else
            unsignedNumber(number);
    }
    void null();

    // Hands the buffered text to the stream.
    void flush();

private:
    struct Level {
        bool object;
        bool empty = true;
    };
    void beforeValue();
    void close(char bracket);
    void newLine(std::size_t depth);
    void signedNumber(std::int64_t number);
    void unsignedNumber(std::uint64_t number);
    void escaped(std::string_view text);

    std::ostream& out_;
    int indent_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    std::string buffer_;
};

} // namespace sx
