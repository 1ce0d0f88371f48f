#pragma once
// The question asked before New, Open, Exit and a file drop throw away a
// changed module.

#include <string_view>

namespace sx {

class ModuleEditor;

inline constexpr std::string_view kDiscardQuestion =
    "Changes have not been saved.\nReally discard the module?";

// True when the command may go on: at once when the module is unchanged,
// else after OK to the question (the mark is then cleared). Cancel keeps
// the module and its mark and answers false.
bool confirmDiscard(ModuleEditor& editor);

} // namespace sx
