/*
 * Gives the label shown for each kind of sequence step.
 */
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
    // A value outside the listed kinds gets the Block label.
    return "No command";
}

} // namespace sx
