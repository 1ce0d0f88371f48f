#include "model/sequences.h"

namespace sx {

std::string_view sequenceKindLabel(SequenceKind kind) {
    switch (kind) {
    case SequenceKind::Block:
        return "No command";
    case SequenceKind::GotoPosition:
        return "Go to position";
    case SequenceKind::Stop:
        return "Stop playing";
    }
    return "No command";
}

std::string sequenceCommandText(const SequenceEntry& entry) {
    if (entry.kind == SequenceKind::Stop) return "Stop playing";
    if (entry.kind == SequenceKind::GotoPosition)
        return "Go to position: " + std::to_string(entry.value);
    return {};
}

} // namespace sx
