// The groups of GROUP BY, or the rows of DISTINCT, held in memory by the row loop while they are
// few: a bounded hash table of whole result records keyed by their group key.
//
// The key of a record is its index key over the group fields (ascending, no suffix), so keys
// that are equal byte for byte are the ones the result sort would take as equal, and their
// bytewise order is the sort's order. The buffer is used only where that holds: keys without
// strings, or a table of language 0. Records and keys live in two arrays sized once for
// MaxGroups; the hash slots hold group numbers plus one (0: free). Memory is bounded by
// MaxGroups: a Find that would add one more group returns nullptr. Keys are kept zero-padded to
// whole 8-byte words, so hashing and comparing them goes a word at a time.
//
// When every key field is an integer (no auto-increment value), a row is looked up by the stored
// bytes of its key fields instead (the NULL indicator as 0 or 1, the value bytes, zero for NULL):
// their encoding into the index key is one to one, so those bytes are equal exactly when the keys
// are. The index key is then built only for a new group, for the key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/IndexKey.h"

namespace engine {

class TGroupBuffer {
 public:
  // Starts an empty buffer for records of RecordSize bytes keyed by KeyDesc (a unique key),
  // holding at most MaxGroups groups (at least 1).
  void Start(TKeyDesc keyDesc, std::size_t recordSize, std::size_t maxGroups);
  // The bytes one group takes: its record, its padded key and its share of the hash slots.
  static std::size_t GroupBytes(const TKeyDesc& keyDesc, std::size_t recordSize);
  // Frees the memory; Active is false afterwards.
  void Stop();
  // Whether the row loop condenses its rows here.
  bool Active() const { return FActive; }

  // The group record of Record's key. A key not held yet gets a new group whose record is a
  // copy of Record (Added true); nullptr when the buffer holds MaxGroups already. Counts Record
  // as one row fed to the buffer.
  std::uint8_t* Find(const std::uint8_t* record, bool& added);
  // Empties the buffer and its row count, keeping its memory, once its groups went to the result
  // table: Spilled is true from then until the next Start or Stop.
  void Clear();
  bool Spilled() const { return FSpilled; }

  std::size_t Count() const { return FCount; }
  // The rows fed since the buffer was started or last cleared.
  std::size_t Rows() const { return FRows; }
  std::uint8_t* Record(std::size_t group) { return FRecords.data() + group * FRecordSize; }
  // The group numbers in ascending key order.
  std::vector<std::uint32_t> KeyOrder() const;

 private:
  const std::uint8_t* Key(std::size_t group) const { return FKeys.data() + group * FKeyStride; }
  // What the hash table looks up: the stored key bytes of a group, or its index key.
  const std::uint8_t* ProbeKey(std::size_t group) const {
    return FStoredLength != 0 ? FStored.data() + group * FProbeStride : Key(group);
  }
  std::uint64_t Hash(const std::uint8_t* key) const;
  bool SameKey(const std::uint8_t* a, const std::uint8_t* b) const;

  TKeyDesc FKeyDesc;
  bool FActive = false;
  bool FSpilled = false;
  std::size_t FRecordSize = 0;
  std::size_t FKeyLength = 0;
  std::size_t FKeyStride = 0;  // FKeyLength rounded up to whole words
  std::size_t FMaxGroups = 0;
  std::size_t FCount = 0;
  std::size_t FRows = 0;
  std::vector<std::uint8_t> FRecords;
  std::vector<std::uint8_t> FKeys;
  std::vector<std::uint32_t> FSlots;
  std::vector<std::uint8_t> FProbe;
  // The stored key bytes of a row (0: the index key is looked up), padded to FProbeStride, the
  // stride of the probe and the looked-up keys; the groups' stored key bytes; the index key of a
  // new group.
  std::size_t FStoredLength = 0;
  std::size_t FProbeStride = 0;
  std::vector<std::uint8_t> FStored;
  std::vector<std::uint8_t> FNewKey;
};

}  // namespace engine
