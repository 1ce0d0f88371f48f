/*
 * Edits a synthsound's volume and waveform programs as plain byte arrays and turns their bytes
 * into text for the editor. A SynthPrograms is copied out of a sound with of, edited here and
 * written back with applyTo. Each column has its own instruction table, and the role of a byte is
 * found by walking its program from byte 0, because an instruction's operand may itself look like
 * an instruction. Row inserts and deletes renumber the jumps that land behind the change,
 * including the other program's cross jumps. The row and status texts read the same tables.
 */
#include "synth_editing/synth_program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>

namespace sx {

namespace {

// As int, for comparing with rows and loop counters.
constexpr int kProgramBytes = static_cast<int>(SynthSound::kProgramSize);

using Mnemonic = ProgramMnemonic;

constexpr Mnemonic kVolume[] = {
    {0xF0, "SPD", true, "volume speed: # ticks a step"},
    {0xF1, "WAI", true, "wait # steps"},
    {0xF2, "CHD", true, "volume slides down by # each step"},
    {0xF3, "CHU", true, "volume slides up by # each step"},
    {0xF4, "EN1", true, "volume envelope from waveform #, once"},
    {0xF5, "EN2", true, "volume envelope from waveform #, looping"},
    {0xF6, "EST", false, "stop the envelope"},
    {0xFA, "JWS", true, "waveform program jumps to row #"},
    {0xFB, "HLT", false, "halt here"},
    {0xFE, "JMP", true, "jump to row #"},
    {0xFF, "END", false, "end: the last volume holds"},
};
// The same bytes mean different things here than in the volume table, so every lookup names its
// column.
constexpr Mnemonic kWaveform[] = {
    {0xF0, "SPD", true, "waveform speed: # ticks a step"},
    {0xF1, "WAI", true, "wait # steps"},
    {0xF2, "CHD", true, "pitch slides down by # each step"},
    {0xF3, "CHU", true, "pitch slides up by # each step"},
    {0xF4, "VBD", true, "vibrato depth #"},
    {0xF5, "VBS", true, "vibrato speed #"},
    {0xF6, "RES", false, "reset the pitch slide"},
    {0xF7, "VWF", true, "vibrato shape from waveform #"},
    {0xFA, "JVS", true, "volume program jumps to row #"},
    {0xFB, "HLT", false, "halt here"},
    {0xFC, "ARP", false, "arpeggio: the note offsets below, up to ARE"},
    {0xFD, "ARE", false, "end of the arpeggio"},
    {0xFE, "JMP", true, "jump to row #"},
    {0xFF, "END", false, "end: the last waveform holds"},
};

// Linear search of the column's table; null for any byte without an entry, including all values.
const Mnemonic* find(ProgramColumn column, std::uint8_t byte) {
    for (const Mnemonic& entry : programMnemonics(column))
        if (entry.byte == byte) return &entry;
    return nullptr;
}

ProgramColumn other(ProgramColumn column) {
    return column == ProgramColumn::Volume ? ProgramColumn::Waveform : ProgramColumn::Volume;
}

// Calls fn(operand) for every operand of `instruction` in the column's
// program, walking the program instruction by instruction so that operand
// bytes are never taken for instructions.
template <typename Fn>
void forEachOperand(SynthPrograms& programs, ProgramColumn column, std::uint8_t instruction,
                    Fn&& fn) {
    SynthSound::Program& program = programs.program(column);
    // The walk stops at the program's length, never past the array.
    const int length = std::min<int>(static_cast<int>(programs.length(column)), kProgramBytes);
    for (int i = 0; i < length; ++i) {
        const std::uint8_t byte = program[static_cast<std::size_t>(i)];
        if (!takesOperand(column, byte)) continue;
        // An operand-taking instruction on the array's last byte has no operand to pass.
        if (i + 1 < kProgramBytes && byte == instruction)
            fn(program[static_cast<std::size_t>(i + 1)]);
        // Steps over the operand so that it is never read as an instruction.
        ++i;
    }
}

// Moves the jumps into `column`'s program whose targets are at least
// `from` (and below 127) by `delta`.
void renumber(SynthPrograms& programs, ProgramColumn column, int from, int delta) {
    // Only targets at or after `from` and below 127 move, e.g. inserting at row 5 turns JMP 07
    // into JMP 08 but leaves JMP 03 and JMP 7F alone.
    auto move = [&](std::uint8_t& target) {
        if (target >= from && target < synthop::LastTarget)
            target = static_cast<std::uint8_t>(target + delta);
    };
    forEachOperand(programs, column, synthop::Jump, move);
    // A cross jump in the other program names rows of this one, so it moves with them.
    forEachOperand(programs, other(column), synthop::CrossJump, move);
}

} // namespace

std::span<const ProgramMnemonic> programMnemonics(ProgramColumn column) {
    return column == ProgramColumn::Volume ? std::span<const Mnemonic>(kVolume)
                                           : std::span<const Mnemonic>(kWaveform);
}

SynthPrograms SynthPrograms::of(const SynthSound& sound) {
    return {sound.volumeProgram(),         sound.waveformProgram(), sound.volumeProgramLength(),
            sound.waveformProgramLength(), sound.volumeSpeed(),     sound.waveformSpeed()};
}

void SynthPrograms::applyTo(SynthSound& sound) const {
    sound.volumeProgram() = volume;
    sound.waveformProgram() = waveform;
    sound.setVolumeProgramLength(volumeLength);
    sound.setWaveformProgramLength(waveformLength);
    sound.setVolumeSpeed(volumeSpeed);
    sound.setWaveformSpeed(waveformSpeed);
}

// False for every value byte and for instruction bytes the column does not know.
bool takesOperand(ProgramColumn column, std::uint8_t byte) {
    const Mnemonic* entry = find(column, byte);
    return entry != nullptr && entry->operand;
}

bool insertProgramRow(SynthPrograms& programs, ProgramColumn column, int row) {
    std::uint32_t& length = programs.length(column);
    // A full program refuses; a row must lie inside the program, so insert never appends.
    if (length >= SynthSound::kProgramSize || row < 0 || row >= static_cast<int>(length))
        return false;
    SynthSound::Program& program = programs.program(column);
    // Shifts the bytes from row up by one over the whole array, dropping its last byte.
    std::copy_backward(program.begin() + row, program.end() - 1, program.end());
    program[static_cast<std::size_t>(row)] = 0;
    ++length;
    // Renumbering starts at row itself, because the byte that was there now sits at row + 1; e.g.
    // JMP 04 becomes JMP 05 and still reaches the same byte.
    renumber(programs, column, row, +1);
    return true;
}

bool deleteProgramRow(SynthPrograms& programs, ProgramColumn column, int row) {
    std::uint32_t& length = programs.length(column);
    // The program's last byte cannot be deleted, and a one-byte program cannot shrink.
    if (length < 2 || row < 0 || row >= static_cast<int>(length) - 1) return false;
    SynthSound::Program& program = programs.program(column);
    // The array's last byte is then zeroed below, so the tail stays clean.
    std::copy(program.begin() + row + 1, program.end(), program.begin() + row);
    program.back() = 0;
    --length;
    // A jump to the removed byte now names the byte that followed it.
    renumber(programs, column, row + 1, -1);
    return true;
}

bool transferWaveforms(SynthPrograms& programs, int row) {
    SynthSound::Program& program = programs.waveform;
    std::uint32_t& length = programs.waveformLength;
    if (row < 1 || row >= static_cast<int>(length)) return false;
    const int from = program[static_cast<std::size_t>(row - 1)];
    const int to = program[static_cast<std::size_t>(row)];
    // Both ends must be waveform numbers, not instructions.
    if (from >= 0x80 || to >= 0x80) return false;
    const int d = std::abs(to - from);
    // Needs a gap of at least 2; length + d < 130 keeps the grown program within 128 bytes.
    if (d < 2 || static_cast<int>(length) + d >= 130) return false;
    const int direction = to > from ? 1 : -1;
    const int inserted = d - 1;
    std::copy_backward(program.begin() + row, program.end() - inserted, program.end());
    // e.g. 02 at row 4 and 06 at row 5: 03, 04 and 05 go to rows 5 to 7, 06 moves to row 8 and the
    // length grows by 3.
    for (int k = 1; k <= inserted; ++k)
        program[static_cast<std::size_t>(row + k - 1)] =
            static_cast<std::uint8_t>(from + direction * k);
    length = std::min<std::uint32_t>(length + static_cast<std::uint32_t>(inserted),
                                     SynthSound::kProgramSize);
    return true;
}

void setProgramByte(SynthPrograms& programs, ProgramColumn column, int row, std::uint8_t value) {
    // Rows outside the array are ignored.
    if (row < 0 || row >= kProgramBytes) return;
    programs.program(column)[static_cast<std::size_t>(row)] = value;
    std::uint32_t& length = programs.length(column);
    // Typing past the end extends the program; bytes between the old end and row keep whatever the
    // array holds.
    length = std::max<std::uint32_t>(length, static_cast<std::uint32_t>(row + 1));
}

std::string_view programMnemonic(ProgramColumn column, std::uint8_t byte) {
    const Mnemonic* entry = find(column, byte);
    return entry != nullptr ? entry->text : "???";
}

std::string programRowText(const SynthPrograms& programs, int row) {
    // Operands are shown as plain values, because the cell looks at its own byte only.
    auto cell = [&](ProgramColumn column) -> std::string {
        const auto& program = column == ProgramColumn::Volume ? programs.volume : programs.waveform;
        const auto length =
            column == ProgramColumn::Volume ? programs.volumeLength : programs.waveformLength;
        if (row < 0 || row >= static_cast<int>(length) || row >= kProgramBytes) return "   ";
        const std::uint8_t byte = program[static_cast<std::size_t>(row)];
        if (byte >= 0x80) return std::string(programMnemonic(column, byte));
        char text[8];
        // The leading space pads a value to the 3-character width of a mnemonic.
        std::snprintf(text, sizeof text, " %02X", byte);
        return text;
    };
    char text[64];
    // e.g. row 10 with volume 0x40 and waveform FE gives "010 0A  40 JMP".
    std::snprintf(text, sizeof text, "%03d %02X %s %s", row, row,
                  cell(ProgramColumn::Volume).c_str(), cell(ProgramColumn::Waveform).c_str());
    return text;
}

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    // Cast through unsigned char so that bytes above 127 never reach toupper as negative values.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string hex2(int value) {
    char text[8];
    // Masked to the low 8 bits, so the result is always two digits.
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// The role a program byte plays, found by walking the program from its
// start: an instruction, an instruction's operand, an arpeggio's note
// offset, or a value.
struct ByteRole {
    enum class Kind { Value, Instruction, Operand, ArpeggioNote } kind = Kind::Value;
    std::uint8_t instruction = 0; // for an operand: whose
};

ByteRole roleAt(const SynthPrograms& programs, ProgramColumn column, int row) {
    const auto& program = column == ProgramColumn::Volume ? programs.volume : programs.waveform;
    bool operandNext = false;
    bool arpeggio = false;
    std::uint8_t previous = 0;
    // A byte's role depends on every byte before it, so each call walks from byte 0 up to row.
    for (int i = 0; i <= row; ++i) {
        const std::uint8_t byte = program[static_cast<std::size_t>(i)];
        ByteRole role;
        // The byte after an operand-taking instruction is an operand even if it is 0x80 or above.
        if (operandNext) {
            role = {ByteRole::Kind::Operand, previous};
            operandNext = false;
        } else if (byte >= 0x80) {
            role = {ByteRole::Kind::Instruction, byte};
            operandNext = takesOperand(column, byte);
            // Any instruction sets the arpeggio state, so FC starts the arpeggio and every later
            // instruction ends it.
            arpeggio = column == ProgramColumn::Waveform && byte == 0xFC;
        } else if (arpeggio) {
            role = {ByteRole::Kind::ArpeggioNote, 0};
        }
        if (i == row) return role;
        previous = byte;
    }
    // Reached only for a negative row, which then reads as a value.
    return {};
}

} // namespace

std::optional<std::uint8_t> programInstruction(ProgramColumn column, std::string_view mnemonic) {
    // The tables are upper case, so "jmp" finds 0xFE.
    const std::string wanted = upper(mnemonic);
    for (const Mnemonic& entry : programMnemonics(column))
        if (entry.text == wanted) return entry.byte;
    return std::nullopt;
}

bool programMnemonicBegins(ProgramColumn column, std::string_view prefix) {
    const std::string wanted = upper(prefix);
    // An empty prefix matches every mnemonic; "J" in the volume column matches JWS and JMP.
    return std::any_of(programMnemonics(column).begin(), programMnemonics(column).end(),
                       [&](const Mnemonic& entry) { return entry.text.starts_with(wanted); });
}

std::string describeProgramByte(const SynthPrograms& programs, ProgramColumn column, int row) {
    const auto& program = column == ProgramColumn::Volume ? programs.volume : programs.waveform;
    const auto length =
        column == ProgramColumn::Volume ? programs.volumeLength : programs.waveformLength;
    // Past the program's end, or outside the array, the text is empty.
    if (row < 0 || row >= static_cast<int>(length) || row >= kProgramBytes) return {};
    const std::uint8_t byte = program[static_cast<std::size_t>(row)];
    const ByteRole role = roleAt(programs, column, row);
    switch (role.kind) {
    case ByteRole::Kind::Operand:
        return hex2(byte) + ": operand of " +
               std::string(programMnemonic(column, role.instruction));
    case ByteRole::Kind::ArpeggioNote:
        return hex2(byte) + ": arpeggio note +" + std::to_string(byte);
    case ByteRole::Kind::Instruction: {
        const Mnemonic* entry = find(column, byte);
        // Such a byte still counts as an instruction in the walk, so it never takes an operand.
        if (entry == nullptr) return hex2(byte) + " ???: no instruction, the step ends here";
        std::string text = hex2(byte) + " " + std::string(entry->text);
        std::string help(entry->help);
        if (entry->operand) {
            // The operand is read from the array even when it lies at the program's length.
            const int operand =
                row + 1 < kProgramBytes ? program[static_cast<std::size_t>(row + 1)] : 0;
            text += " " + hex2(operand);
            // Every operand entry's help holds a '#', so the find always succeeds; e.g. F1 05
            // gives "F1 WAI 05: wait 5 steps".
            help.replace(help.find('#'), 1, std::to_string(operand));
        }
        return text + ": " + help;
    }
    case ByteRole::Kind::Value:
        break;
    }
    if (column == ProgramColumn::Volume) return hex2(byte) + ": volume " + std::to_string(byte);
    return hex2(byte) + ": waveform " + std::to_string(byte);
}

} // namespace sx
