#pragma once
// The command selector of the Generate Slide and Insert Command windows:
// 60 rows, each a command with its fixed bytes, the layout kind that says
// where its parameters go, and up to two parameters with labels and ranges.

#include "model/cells.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sx {

struct SelectorParameter {
    std::string_view label; // empty: no such parameter
    int minimum = 0;
    int maximum = 0;
};

struct SelectorRow {
    std::string_view name;
    std::uint8_t command = 0;
    std::uint8_t levelHigh = 0; // fixed bytes, where the kind leaves them
    std::uint8_t levelLow = 0;
    std::uint8_t kind = 0; // low 4 bits: layout; 0x10: level as one value; 0x20: zero not written
    std::array<SelectorParameter, 2> parameters{};

    [[nodiscard]] int layout() const { return kind & 0x0F; }
};

std::span<const SelectorRow> selectorRows();

// The command cell a row gives with its parameters (clamped to their ranges).
CommandCell encodeSelection(const SelectorRow& row, int first, int second);
// The parameters a cell holds for a row (the inverse of encodeSelection).
std::array<int, 2> decodeSelection(const SelectorRow& row, const CommandCell& cell);
// The first row of a command cell (for the 0F forms, by level high), or -1.
int selectorRowOf(const CommandCell& cell);

// The values a slide interpolates for a row's layout (one or two fields),
// read from and written into a command cell.
struct SlideField {
    int (*get)(const CommandCell&);
    void (*set)(CommandCell&, int);
};
std::span<const SlideField> slideFields(const SelectorRow& row);

} // namespace sx
