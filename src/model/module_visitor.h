#pragma once
// Walks a module, a song, a block or a rectangle of a block cell by cell,
// calling the hooks a user supplies. Per track, `currentInstrument` follows
// the last nonzero instrument number met.

#include "model/cells.h"

#include <cstdint>

namespace sx {

class Block;
class Module;
class Song;

class ModuleVisitor {
public:
    virtual ~ModuleVisitor() = default;

    void walkModule(Module& module);
    void walkSong(Song& song);
    void walkBlock(Block& block);
    // Lines and tracks inclusive, clipped to the block.
    void walkRectangle(Block& block, int firstLine, int firstTrack, int lastLine, int lastTrack);

protected:
    virtual void onSong(Song& /*song*/) {}
    virtual void onNote(NoteCell& /*cell*/) {}
    virtual void onCommand(CommandCell& /*cell*/) {}
    virtual void onCell(NoteCell& /*note*/, CommandCell& /*command*/) {}

    // Where the walk is; valid inside the hooks.
    std::uint8_t currentInstrument = 0;
    Block* block = nullptr;
    int line = 0;
    int track = 0;
    int page = 0;
};

} // namespace sx
