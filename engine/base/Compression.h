// Buffer compression (zlib) and the scrambling of encrypted tables.
//
// CompressBuffer / UncompressBuffer turn a byte buffer into a zlib stream (RFC 1950: two-byte
// header, deflate data at level 9 with a 15-bit window, Adler-32 trailer) and back; the remote
// client sends its payloads so. Any failure raises engine error 15001 / 15002 with every context
// item empty; a stream that is truncated, altered, followed by extra bytes, or that would
// inflate beyond the caller's limit is refused with 15002.
//
// EncryptBuffer / DecryptBuffer scramble in place with a keystream: byte i is XORed with
// (KeyLow + i) and (KeyHigh - i), both modulo 256, so the sequence repeats every 256 bytes and
// each call starts again from the key. The two routines are the same transformation. A Length
// whose low 16 bits are all zero (0, 65536, ...) leaves the buffer unchanged: the tables on disk
// were written so (the field descriptors of a table with 256, 512, 768 or 1024 fields are kept
// unscrambled) and reading must undo exactly what writing did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// The data key scrambles the records, field descriptors, index pages and BLOB blocks of an
// encrypted table; the text key the password and description in its data-file header. Fixed for
// every build that reads the same files.
inline constexpr std::uint8_t kDataKeyLow = 0x5A;
inline constexpr std::uint8_t kDataKeyHigh = 0xC3;
inline constexpr std::uint8_t kTextKeyLow = 0x27;
inline constexpr std::uint8_t kTextKeyHigh = 0x9E;

// Inflated output is refused beyond this size unless the caller gives another limit.
inline constexpr std::size_t kMaxUncompressedSize = std::size_t{256} << 20;

// The zlib stream of InSize bytes at In (In may be null when InSize is 0).
std::vector<std::uint8_t> CompressBuffer(const void* In, std::size_t InSize);
// The bytes of the zlib stream of InSize bytes at In, at most MaxOutSize of them.
std::vector<std::uint8_t> UncompressBuffer(const void* In, std::size_t InSize,
                                           std::size_t MaxOutSize = kMaxUncompressedSize);

void EncryptBuffer(void* Buffer, std::uint32_t Length, std::uint8_t KeyLow, std::uint8_t KeyHigh);
void DecryptBuffer(void* Buffer, std::uint32_t Length, std::uint8_t KeyLow, std::uint8_t KeyHigh);

}  // namespace engine
