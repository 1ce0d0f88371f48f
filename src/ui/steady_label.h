#pragma once
// A label whose text follows a value keeps one width, that of the widest
// text it can show, so that a window never resizes (and moves what is under
// the mouse) while the value changes.

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <initializer_list>

namespace sx::ui {

inline void keepWidthFor(QLabel* label, std::initializer_list<QString> widest) {
    int width = 0;
    for (const QString& text : widest)
        width = std::max(width, label->fontMetrics().horizontalAdvance(text));
    label->setFixedWidth(width + 2 * label->margin() + label->indent() + 2);
}

} // namespace sx::ui
