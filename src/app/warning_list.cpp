/*
 * Collects distinct warning texts in the order first added and turns them into one warning message
 * box.
 */
#include "app/warning_list.h"

#include <algorithm>

namespace sx {

void WarningList::add(std::string_view text) {
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
        warnings_.emplace_back(text);
}

std::string WarningList::text() const {
    // A lone warning is shown without a dash; an empty list gives empty text.
    if (warnings_.size() == 1) return warnings_.front();
    std::string text;
    for (const auto& warning : warnings_) {
        text += "- ";
        text += warning;
        text += '\n';
    }
    return text;
}

void WarningList::show() const {
    if (warnings_.empty()) return;
    showMessage(
        Message{text(), std::string(kWarningTitle), MessageIcon::Warning, MessageButtons::Ok});
}

} // namespace sx
