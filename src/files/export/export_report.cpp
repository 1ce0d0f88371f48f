/*
 * Collects what an export loses as entries of a place and a text, and folds repeats of one loss at
 * further lines of the same song, block and track into a count. add does the folding. merge brings
 * in another report's item through add. describeLoss joins the known parts of the place, the text
 * and the count into the text that lines() prefixes.
 */
#include "files/export/export_report.h"

#include <algorithm>
#include <cstdio>

namespace sx {

void ExportReport::add(LossPlace place, std::string what) {
    if (place.line) {
        const auto same = std::find_if(items_.begin(), items_.end(), [&](const LostItem& item) {
            return item.what == what && item.place.song == place.song &&
                   item.place.block == place.block && item.place.track == place.track &&
                   item.place.line.has_value();
        });
        if (same != items_.end()) {
            if (*place.line != *same->place.line) ++same->moreLines;
            return;
        }
    } else if (std::find_if(items_.begin(), items_.end(), [&](const LostItem& item) {
                   return item.place == place && item.what == what;
               }) != items_.end()) {
        return;
    }
    items_.push_back({place, std::move(what), 0});
}

void ExportReport::merge(const LostItem& item) {
    const std::size_t before = items_.size();
    add(item.place, item.what);
    // The list grows only when add made a new entry at the back, and that entry then takes the
    // other report's count.
    if (items_.size() > before) {
        items_.back().moreLines = item.moreLines;
        return;
    }
    // Counted with an entry already there (the same loss in a copy of a
    // block counts once).
}

std::vector<std::string> ExportReport::lines() const {
    std::vector<std::string> out;
    out.reserve(items_.size());
    for (const LostItem& item : items_)
        out.push_back(std::string(kLostPrefix) + describeLoss(item));
    return out;
}

std::string instrumentText(int slot) {
    char text[24];
    std::snprintf(text, sizeof text, "instrument %02X", slot + 1);
    return text;
}

std::string describeLoss(const LostItem& item) {
    std::string where;
    // Each part is appended as "name value", with ", " before every part but the first. The order
    // is fixed as song, block, line, track, so a place with only block 3 and track 5 gives "block
    // 3, track 5".
    const auto part = [&](std::string_view name, auto value) {
        if (!where.empty()) where += ", ";
        where += name;
        where += ' ';
        where += std::to_string(value);
    };
    if (item.place.song) part("song", *item.place.song);
    if (item.place.block) part("block", *item.place.block);
    if (item.place.line) part("line", *item.place.line);
    if (item.place.track) part("track", *item.place.track);
    std::string text = where.empty() ? item.what : where + ": " + item.what;
    // A moreLines of 0 adds nothing, 1 reads "(and 1 more line)" and 4 reads "(and 4 more lines)".
    if (item.moreLines == 1) text += " (and 1 more line)";
    if (item.moreLines > 1) text += " (and " + std::to_string(item.moreLines) + " more lines)";
    return text;
}

} // namespace sx
