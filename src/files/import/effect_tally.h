#pragma once
// What an import did with the effects of a module: every effect cell it
// read (an effect column entry, or a volume column entry that is more than
// empty) and those it left out because no command of ours plays them,
// counted by a short name of the effect ("IT Z90+", "XM E3"). Importers
// fill one when they are given one; the import_effects tool counts the
// corpus with it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sx {

class EffectTally {
public:
    void read() { ++cells_; }
    void drop(std::string_view name) { ++dropped_[std::string(name)]; }

    [[nodiscard]] std::uint64_t cells() const { return cells_; }
    [[nodiscard]] std::uint64_t droppedCells() const {
        std::uint64_t total = 0;
        for (const auto& [name, count] : dropped_)
            total += count;
        return total;
    }
    [[nodiscard]] const std::map<std::string, std::uint64_t>& dropped() const { return dropped_; }

private:
    std::uint64_t cells_ = 0;
    std::map<std::string, std::uint64_t> dropped_;
};

} // namespace sx
