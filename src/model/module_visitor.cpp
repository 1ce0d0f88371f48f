/*
 * Drives every walk down to one rectangle of cells: a module walks its songs, a song its blocks, a
 * block its whole area. Inside a rectangle it goes track by track, line by line, calling onNote
 * once per cell, then onCommand and onCell once per command page. Before each hook it sets block,
 * line, track, page and currentInstrument, so the hooks can tell where they are.
 */
#include "model/module_visitor.h"

#include "model/module.h"

#include <algorithm>

namespace sx {

void ModuleVisitor::walkModule(Module& module) {
    for (Song& song : module.songs())
        walkSong(song);
}

void ModuleVisitor::walkSong(Song& song) {
    onSong(song);
    for (Block& each : song.blocks())
        walkBlock(each);
}

void ModuleVisitor::walkBlock(Block& target) {
    walkRectangle(target, 0, 0, target.lines() - 1, target.tracks() - 1);
}

void ModuleVisitor::walkRectangle(Block& target, int firstLine, int firstTrack, int lastLine,
                                  int lastTrack) {
    // Bounds are clipped to the block; a rectangle with first beyond last calls no hooks.
    firstLine = std::max(firstLine, 0);
    firstTrack = std::max(firstTrack, 0);
    lastLine = std::min(lastLine, target.lines() - 1);
    lastTrack = std::min(lastTrack, target.tracks() - 1);
    block = &target;
    for (track = firstTrack; track <= lastTrack; ++track) {
        // Reset per track so an instrument never carries from one track to the next.
        currentInstrument = 0;
        for (line = firstLine; line <= lastLine; ++line) {
            NoteCell& note = target.note(line, track);
            if (note.instrument != 0) currentInstrument = note.instrument;
            onNote(note);
            // onCommand and onCell run once per page; a block with no pages still gets onNote for
            // each cell.
            for (page = 0; page < target.pages(); ++page) {
                CommandCell& command = target.command(line, track, page);
                onCommand(command);
                onCell(note, command);
            }
        }
    }
}

} // namespace sx
