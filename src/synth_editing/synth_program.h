#pragma once
// Editing a synthsound's volume and waveform programs: bytes inserted and
// deleted with the jumps that point behind them renumbered, the waveform
// steps filled in between two numbers ("Transf"), and the program list's
// rows as the editor shows them.

#include "model/synth_sound.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sx {

enum class ProgramColumn { Volume, Waveform };

// Everything of a SynthSound that its programs make up.
struct SynthPrograms {
    SynthSound::Program volume{};
    SynthSound::Program waveform{};
    std::uint32_t volumeLength = 1;
    std::uint32_t waveformLength = 1;
    std::uint32_t volumeSpeed = 3;
    std::uint32_t waveformSpeed = 3;

    [[nodiscard]] static SynthPrograms of(const SynthSound& sound);
    void applyTo(SynthSound& sound) const;
    [[nodiscard]] SynthSound::Program& program(ProgramColumn column) {
        return column == ProgramColumn::Volume ? volume : waveform;
    }
    [[nodiscard]] std::uint32_t& length(ProgramColumn column) {
        return column == ProgramColumn::Volume ? volumeLength : waveformLength;
    }
    bool operator==(const SynthPrograms&) const = default;
};

// Program instructions that the editor renumbers.
namespace synthop {
inline constexpr std::uint8_t Jump = 0xFE; // JMP, both programs
inline constexpr std::uint8_t CrossJump =
    0xFA; // JWS in the volume program, JVS in the waveform program
inline constexpr std::uint8_t LastTarget = 127; // a jump to 127 is never moved
} // namespace synthop

// Does the byte take the following byte as its operand?
[[nodiscard]] bool takesOperand(ProgramColumn column, std::uint8_t byte);

// "Ins": a 0 inserted at `row` of the column's program (the byte at 127 is
// lost) when the program is shorter than 128 bytes and row is inside it.
// Jumps to row or later (below 127) move up one: JMP in the same program
// and the other program's cross jump. False when nothing changed.
bool insertProgramRow(SynthPrograms& programs, ProgramColumn column, int row);
// "Del": the byte at `row` removed (row below length - 1, at least two
// bytes); jumps to bytes after it move down one.
bool deleteProgramRow(SynthPrograms& programs, ProgramColumn column, int row);
// "Transf" at `row` of the waveform program: when the bytes at row - 1 and
// row are waveform numbers, the numbers between them are inserted before
// row, so that the program steps through each. No jump moves.
bool transferWaveforms(SynthPrograms& programs, int row);
// A typed byte: at or beyond the program's end the program grows to it.
void setProgramByte(SynthPrograms& programs, ProgramColumn column, int row, std::uint8_t value);

// The list row "%03ld %02lX %s %s": number, number in hex, volume byte,
// waveform byte (" %02lX" for values, mnemonics or "???" for instructions,
// blanks past a program's end).
[[nodiscard]] std::string programRowText(const SynthPrograms& programs, int row);
// An instruction of a program as the editor names it.
struct ProgramMnemonic {
    std::uint8_t byte;
    std::string_view text;
    bool operand; // takes the following byte
    // What it does; "#" stands for the operand.
    std::string_view help;
};
// Every instruction of the column's program, by byte (the manual's table
// is made from it).
[[nodiscard]] std::span<const ProgramMnemonic> programMnemonics(ProgramColumn column);
// An instruction's mnemonic ("???" when it has none).
[[nodiscard]] std::string_view programMnemonic(ProgramColumn column, std::uint8_t byte);
// The instruction a mnemonic names in the column (any case), and whether
// some mnemonic of the column begins with `prefix`.
[[nodiscard]] std::optional<std::uint8_t> programInstruction(ProgramColumn column,
                                                             std::string_view mnemonic);
[[nodiscard]] bool programMnemonicBegins(ProgramColumn column, std::string_view prefix);
// What the byte at `row` does, for the line under the program list:
// "FE JMP 05: jump to row 5", "05: operand of WAI", "40: volume 64",
// "02: waveform 2", "04: arpeggio note +4", or empty past the program's end.
[[nodiscard]] std::string describeProgramByte(const SynthPrograms& programs, ProgramColumn column,
                                              int row);

} // namespace sx
