#pragma once
// The text-valued settings of the options file besides the position tables:
// the two default directories and the tracker font.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sx {

// The starting folders of the module and instrument file dialogs.
class DefaultDirectories {
public:
    enum class Which { Module, Instrument };
    static constexpr std::size_t kMaxLength = 260;

    [[nodiscard]] const std::string& get(Which which) const {
        return which == Which::Module ? module_ : instrument_;
    }
    // Stores a folder and tells the listener (the file dialogs take it as
    // their starting folder; the miscellaneous options dialog redraws).
    void set(Which which, std::string_view path);
    void setListener(std::function<void(Which)> listener) { listener_ = std::move(listener); }

    // File forms: the path in double quotes; reading takes at most
    // kMaxLength characters and ignores an empty text.
    [[nodiscard]] std::string fileText(Which which) const;
    void readText(Which which, std::string_view text);

private:
    std::string module_;
    std::string instrument_;
    std::function<void(Which)> listener_;
};

// The font of the tracker view: the system's fixed-pitch font, or a chosen
// face with its size in points and the height used to create it. The font is
// always created fixed-pitch, ANSI character set, normal weight.
struct TrackerFontChoice {
    static constexpr std::size_t kMaxFace = 32;

    bool isDefault = true;
    std::string face;
    std::int32_t points = 0;
    std::int32_t height = 0;

    friend bool operator==(const TrackerFontChoice&, const TrackerFontChoice&) = default;
};

class TrackerFontSetting {
public:
    [[nodiscard]] const TrackerFontChoice& choice() const { return choice_; }
    void set(TrackerFontChoice choice);
    void resetToDefault() { set(TrackerFontChoice{}); }
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // File forms: "Default", or "face/points/height". Reading: exactly
    // "Default" resets; otherwise a face of 1..32 characters without "/",
    // then "/number/number"; anything else is ignored.
    [[nodiscard]] std::string fileText() const;
    void readText(std::string_view text);

private:
    TrackerFontChoice choice_;
    std::function<void()> listener_;
};

} // namespace sx
