#pragma once
// Non-fatal problems gathered during a longer operation (loading a module,
// say) and shown together at the end, each distinct text once.

#include "app/message_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace sx {

class WarningList {
public:
    // Adds a text unless the same text is already listed.
    void add(std::string_view text);
    // The box text: one warning alone, several as "- text\n" lines.
    [[nodiscard]] std::string text() const;
    // Shows the box (nothing when empty) under "Sonorix Warning Message".
    void show() const;
    void clear() { warnings_.clear(); }
    [[nodiscard]] bool empty() const { return warnings_.empty(); }
    [[nodiscard]] const std::vector<std::string>& items() const { return warnings_; }

private:
    std::vector<std::string> warnings_;
};

} // namespace sx
