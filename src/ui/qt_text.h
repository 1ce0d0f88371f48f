#pragma once
// Our texts (UTF-8 in std::string_view) as Qt's.

#include <QString>

#include <string_view>

namespace sx::ui {

[[nodiscard]] inline QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace sx::ui
