// The look-up of the data file's record cache: record number -> cached buffer, in constant time
// however large the session's buffer settings make the cache.
//
// Open addressing with linear probing over a power-of-two table kept at most half full; a
// removal shifts the entries of its probe run back, so there are no tombstones. A cache mostly
// holds runs of consecutive records (read-ahead, appends, scans): numbers go to the table in
// groups of four consecutive ones, each group to four neighbouring slots (one cache line) at a
// place that Fibonacci hashing of the group number spreads over the table. Record numbers are 1
// or more; 0 marks an empty slot. The index holds pointers to buffers its owner keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

template <typename T>
class TRecordIndex {
 public:
  TRecordIndex() : slots_(16) {}

  // The buffer of RecordNo, or nullptr.
  T* Find(std::int32_t RecordNo) const {
    for (std::size_t i = Home(RecordNo);; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (slot.RecordNo == RecordNo) return slot.Item;
      if (slot.RecordNo == 0) return nullptr;
    }
  }

  // Starts fetching the slot where a look-up of RecordNo begins.
  void Prefetch(std::int32_t RecordNo) const { __builtin_prefetch(&slots_[Home(RecordNo)]); }

  // Adds a record number that is not in the index, with its buffer.
  void Insert(std::int32_t RecordNo, T* Item) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(RecordNo, Item);
    ++count_;
  }

  // Points a record number that is in the index at another buffer.
  void Replace(std::int32_t RecordNo, T* Item) { slots_[Locate(RecordNo)].Item = Item; }

  // Removes a record number that is in the index and gives its buffer back.
  T* Erase(std::int32_t RecordNo) {
    const std::size_t slot = Locate(RecordNo);
    T* item = slots_[slot].Item;
    EraseAt(slot);
    --count_;
    return item;
  }

  // Files the buffer of OldNo, which is in the index, under NewNo, which is not: a buffer
  // reused for another record. Where both numbers start their look-ups at the same slot the
  // entry only takes the new number.
  void Retarget(std::int32_t OldNo, std::int32_t NewNo) {
    const std::size_t slot = Locate(OldNo);
    if (Home(OldNo) == Home(NewNo)) {
      slots_[slot].RecordNo = NewNo;
      return;
    }
    T* item = slots_[slot].Item;
    EraseAt(slot);
    Place(NewNo, item);
  }

  // Calls Visit with every buffer, in no particular order.
  template <typename F>
  void ForEach(F&& Visit) const {
    for (const Slot& slot : slots_) {
      if (slot.RecordNo != 0) Visit(slot.Item);
    }
  }

  // Empties the index, handing every buffer to Take.
  template <typename F>
  void Drain(F&& Take) {
    // Empty at its smallest (a result table's cache, which its appends pass by): as it stands.
    if (count_ == 0 && bits_ == 4) return;
    for (Slot& slot : slots_) {
      if (slot.RecordNo != 0) Take(slot.Item);
    }
    slots_.clear();
    slots_.resize(16);
    bits_ = 4;
    count_ = 0;
  }
  std::size_t Count() const { return count_; }
  // The memory the table takes.
  std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

  // Rebuilds the table at the smallest size that holds the entries at most half full, giving
  // back what a cache that once held many more records left behind.
  void Shrink() {
    int bits = 4;
    while ((count_ * 2) > (std::size_t{1} << bits)) ++bits;
    if (bits >= bits_) return;
    bits_ = bits;
    std::vector<Slot> old(std::size_t{1} << bits);
    old.swap(slots_);
    for (Slot& slot : old) {
      if (slot.RecordNo != 0) Place(slot.RecordNo, std::move(slot.Item));
    }
  }

 private:
  // Numbers in groups of 2^kGroupBits consecutive ones; the table has at least 16 slots.
  static constexpr int kGroupBits = 2;

  struct Slot {
    std::int32_t RecordNo = 0;
    T* Item = nullptr;
  };

  std::size_t Mask() const { return slots_.size() - 1; }
  std::size_t Home(std::int32_t RecordNo) const {
    const auto number = static_cast<std::uint32_t>(RecordNo);
    const std::uint64_t group = (number >> kGroupBits) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((group >> (64 + kGroupBits - bits_)) << kGroupBits |
                                    (number & ((1u << kGroupBits) - 1)));
  }
  // The slot of a record number that is in the index.
  std::size_t Locate(std::int32_t RecordNo) const {
    std::size_t i = Home(RecordNo);
    while (slots_[i].RecordNo != RecordNo) i = (i + 1) & Mask();
    return i;
  }
  // Empties slot Hole: entries after it whose home lies at or before it move back into it.
  void EraseAt(std::size_t hole) {
    for (std::size_t i = (hole + 1) & Mask(); slots_[i].RecordNo != 0; i = (i + 1) & Mask()) {
      const std::size_t home = Home(slots_[i].RecordNo);
      if (((i - home) & Mask()) >= ((i - hole) & Mask())) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
  }
  void Place(std::int32_t RecordNo, T* Item) {
    std::size_t i = Home(RecordNo);
    while (slots_[i].RecordNo != 0) i = (i + 1) & Mask();
    slots_[i] = Slot{RecordNo, Item};
  }
  void Grow() {
    ++bits_;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (Slot& slot : old) {
      if (slot.RecordNo != 0) Place(slot.RecordNo, slot.Item);
    }
  }

  std::vector<Slot> slots_;
  int bits_ = 4;  // log2 of the table size
  std::size_t count_ = 0;
};

}  // namespace engine
