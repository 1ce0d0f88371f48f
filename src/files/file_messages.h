/*
 * Message texts the file layer reports when opening, reading, writing, seeking, closing,
 * compressing or decompressing fails, and its question before overwriting; those with "%s" are
 * formats for the file name.
 */
#pragma once
// The file layer's messages. Formats with "%s" take the file name.

#include <string_view>

namespace sx {

inline constexpr std::string_view kCantOpenFile = "Can't open file \"%s\".";
inline constexpr std::string_view kReadError = "Read error accessing file \"%s\".";
inline constexpr std::string_view kWriteError = "Write error accessing file \"%s\".";
inline constexpr std::string_view kSeekError = "Seek error accessing file \"%s\".";
inline constexpr std::string_view kCloseError = "Error in closing file \"%s\".";
// These two carry no "%s" and take no file name.
inline constexpr std::string_view kNoCompressionMemory =
    "Can't allocate memory for compression.\nTry saving without it.";
inline constexpr std::string_view kDecompressionFailed = "Decompression failed!";
inline constexpr std::string_view kOverwriteQuestion =
    "File \"%s\" already exists.\nPress OK to overwrite it\nor Cancel to cancel the operation.";

} // namespace sx
