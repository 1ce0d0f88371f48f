#pragma once
// Editing an instrument's envelopes: points added, moved and removed with
// the sustain and loop markers kept on the points they name, the markers
// themselves, and the edit that puts a change into a slot as one undo step
// (a note started after it plays the new shape).

#include "edit/edit_operation.h"
#include "model/envelope.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sx {

class Module;

// Adds a point, in tick order; its value is clamped to the kind's range.
// The first point of an empty envelope goes to tick 0. Returns its index,
// or none when the envelope is full or a point has that tick already.
std::optional<int> addEnvelopePoint(Envelope& envelope, int tick, int value);

// Moves a point, keeping it between its neighbours (a tick after the one
// before and before the one after) and its value in range. The first point
// keeps its tick: an envelope starts with the note.
void moveEnvelopePoint(Envelope& envelope, int index, int tick, int value);

// Removes a point; markers on later points move with their points. The
// first point goes only when it is the last one left. False when nothing
// was removed.
bool removeEnvelopePoint(Envelope& envelope, int index);

// The shape an envelope gets when it is switched on without points: two
// points that change nothing (full volume, the track's pan, no shift) for
// the user to drag.
[[nodiscard]] Envelope startingEnvelope(EnvelopeKind kind);

// Switches an envelope on or off; on, an envelope without points gets the
// starting shape.
void switchEnvelope(Envelope& envelope, bool on);

// One edit of a slot's envelopes (null when `change` changes nothing).
// Edits with the same non-empty merge key, one after the other, are one
// undo step (a point dragged).
std::unique_ptr<EditOperation>
makeEnvelopeEdit(std::string name, const Module& module, int slot,
                 const std::function<void(InstrumentEnvelopes&)>& change,
                 std::string mergeKey = {});

} // namespace sx
