// The cache of numbered objects that the index file keeps of its pages and the BLOB file of its
// blocks.
//
// A cache owns its objects. It keeps them in a list of plain pointers sorted by number (binary
// search; an object that comes, goes or takes another number moves the pointers between its old
// and its new place in one block move), in a table of slots by number that is tried before the
// search (each slot holds the object of its numbers last found or added, or none; at most a
// quarter of the slots are taken, so that most objects have theirs), and, through the objects'
// MruPrev / MruNext links, in a most-recently-used chain. The capacity is the number of objects the
// owner means to keep; the cache itself never refuses one: the owning file decides when to reuse
// the least recently used clean, unheld object (FindVictim) and when to grow instead.
//
// An owner whose caches fill with changed or held objects (the BLOB file inside a transaction)
// searches with ResumeVictimSearch: the search starts where the last one stopped, past the
// objects it already found changed or held, so that a take does not walk them again. Such an
// owner tells it of every object that becomes clean and unheld (NoteVictim), or calls
// ForgetVictimSearch; the cache itself keeps the place right as objects come, go and move.
//
// T provides its number through NumberOf, the links `T* MruPrev` and `T* MruNext`, and
// `IsDirty()` and `UseCount()` (a held object has a use count above 0).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <typename T, std::uint32_t (T::*NumberOf)() const>
class TNumberedCache {
 public:
  TNumberedCache() = default;
  ~TNumberedCache() { DeleteAll(); }
  TNumberedCache(const TNumberedCache&) = delete;
  TNumberedCache& operator=(const TNumberedCache&) = delete;
  // A cache moves with its objects (an index that changes its number keeps its pages).
  TNumberedCache(TNumberedCache&& other) noexcept { *this = std::move(other); }
  TNumberedCache& operator=(TNumberedCache&& other) noexcept {
    if (this != &other) {
      DeleteAll();
      FItems = std::move(other.FItems);
      FSlots = std::move(other.FSlots);
      FSlotShift = other.FSlotShift;
      FMru = std::exchange(other.FMru, nullptr);
      FLru = std::exchange(other.FLru, nullptr);
      FCapacity = std::exchange(other.FCapacity, 0);
      other.FItems.clear();
      other.FSlots.clear();
      ForgetVictimSearch();
      other.ForgetVictimSearch();
    }
    return *this;
  }

  // The cached object Number, moved to the front of the chain, or null.
  T* Find(std::uint32_t number) {
    if (FSlots.empty()) return nullptr;
    T*& slot = FSlots[SlotOf(number)];
    T* item = slot;
    if (item == nullptr || (item->*NumberOf)() != number) {
      const std::size_t i = LowerBound(number);
      if (i == FItems.size() || (FItems[i]->*NumberOf)() != number) return nullptr;
      item = FItems[i];
      slot = item;
    }
    if (item != FMru) {
      Unlink(item);
      LinkFront(item);
    }
    return item;
  }

  // Adds an object whose number is not cached yet, at the front of the chain; returns it.
  T* Insert(std::unique_ptr<T> item) {
    T* result = item.get();
    const std::size_t i = LowerBound((result->*NumberOf)());
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(i), result);
    item.release();
    if (FItems.size() > FSlots.size() / 4) {
      RebuildSlots();
    } else {
      FSlots[SlotOf((result->*NumberOf)())] = result;
    }
    LinkFront(result);
    return result;
  }

  // Gives Item, a cached object, its new number through Renumber(*Item) (a number not cached
  // yet) and moves it to that number's place in the list and to the front of the chain: Remove
  // and Insert in one, moving only the objects between its old and its new place. Null, with
  // nothing changed, when Item is not in the list.
  template <class Renumber>
  T* Reuse(T* item, Renumber&& renumber) {
    const auto begin = FItems.begin();
    const auto at = begin + static_cast<std::ptrdiff_t>(LowerBound((item->*NumberOf)()));
    if (at == FItems.end() || *at != item) return nullptr;
    LeaveSlot(item);
    renumber(*item);
    const std::uint32_t number = (item->*NumberOf)();
    FSlots[SlotOf(number)] = item;
    const auto below = [](const T* other, std::uint32_t n) { return (other->*NumberOf)() < n; };
    const auto before = std::lower_bound(begin, at, number, below);
    if (before != at) {
      std::rotate(before, at, at + 1);
    } else {
      std::rotate(at, at + 1, std::lower_bound(at + 1, FItems.end(), number, below));
    }
    if (item != FMru) {
      Unlink(item);
      LinkFront(item);
    }
    return item;
  }

  // Takes Item out of the list and the chain; null when it is not in the list.
  std::unique_ptr<T> Remove(const T* item) {
    const std::size_t i = LowerBound((item->*NumberOf)());
    if (i == FItems.size() || FItems[i] != item) return nullptr;
    std::unique_ptr<T> result(FItems[i]);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    LeaveSlot(result.get());
    Unlink(result.get());
    return result;
  }

  // The least recently used object that is neither dirty nor held, or null.
  T* FindVictim() const { return ReusableFrom(FLru); }
  // The same, starting past the objects the last ResumeVictimSearch found changed or held
  // (none since the last ForgetVictimSearch): the owner reports every object that turns clean
  // and unheld through NoteVictim or ForgetVictimSearch, so that none of those is passed over.
  T* ResumeVictimSearch() {
    T* item = ReusableFrom(FSearchResumes ? FSearchFrom : FLru);
    FSearchFrom = item;
    FSearchResumes = true;
    return item;
  }
  void ForgetVictimSearch() {
    FSearchFrom = nullptr;
    FSearchResumes = false;
  }
  // Item has just turned clean and unheld. When the last search passed it, the next one starts
  // there (every object before it was passed too); when that cannot be told from the few
  // objects more recent than it, the next search starts afresh. Nothing for an object that is
  // not in the chain.
  void NoteVictim(T* item) {
    if (!FSearchResumes || item == FSearchFrom) return;
    if (item != FMru && item->MruPrev == nullptr) return;
    if (FSearchFrom == nullptr) {
      FSearchFrom = item;
      return;
    }
    T* newer = item->MruPrev;
    for (std::size_t i = 0; i < kNoteVictimSteps && newer != nullptr; ++i, newer = newer->MruPrev) {
      if (newer == FSearchFrom) {
        FSearchFrom = item;
        return;
      }
    }
    // Reaching the front without meeting the search's place: Item is more recent than it.
    if (newer != nullptr) ForgetVictimSearch();
  }

  // The same as FindVictim, except that objects for which Keep is true are passed over for one
  // that goes sooner: the least recently used of those the search passed is taken only when it
  // finds no other before it has passed PassLimit of them.
  template <class Keep>
  T* FindVictim(Keep&& keep, std::size_t passLimit) const {
    T* passed = nullptr;
    std::size_t passes = 0;
    for (T* item = FLru; item != nullptr; item = item->MruPrev) {
      if (!Reusable(item)) continue;
      if (!keep(*item)) return item;
      if (passed == nullptr) passed = item;
      if (++passes > passLimit) break;
    }
    return passed;
  }

  // Takes out up to Count of the least recently used objects that are neither dirty nor held,
  // in one pass over the list.
  std::vector<std::unique_ptr<T>> TakeVictims(std::size_t count) {
    std::vector<T*> chosen;
    for (T* item = FLru; item != nullptr && chosen.size() < count; item = item->MruPrev) {
      if (Reusable(item)) chosen.push_back(item);
    }
    std::vector<std::unique_ptr<T>> taken;
    if (chosen.empty()) return taken;
    // A chosen object leaves the chain linked to itself, which no object in the chain is: the
    // pass over the list below knows it by that, in number order.
    for (T* item : chosen) {
      LeaveSlot(item);
      Unlink(item);
      item->MruPrev = item;
    }
    taken.reserve(chosen.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      T* item = FItems[i];
      if (item->MruPrev == item) {
        item->MruPrev = nullptr;
        taken.emplace_back(item);
      } else {
        if (kept != i) FItems[kept] = item;
        ++kept;
      }
    }
    FItems.resize(kept);
    return taken;
  }

  // Takes every object out, in number order.
  std::vector<std::unique_ptr<T>> TakeAll() {
    std::vector<std::unique_ptr<T>> items;
    items.reserve(FItems.size());
    for (T* item : FItems) {
      item->MruPrev = nullptr;
      item->MruNext = nullptr;
      items.emplace_back(item);
    }
    FItems.clear();
    std::fill(FSlots.begin(), FSlots.end(), nullptr);
    FMru = nullptr;
    FLru = nullptr;
    ForgetVictimSearch();
    return items;
  }

  // The objects in number order (owned by the cache).
  const std::vector<T*>& Items() const { return FItems; }
  std::size_t Count() const { return FItems.size(); }
  std::size_t Capacity() const { return FCapacity; }
  void SetCapacity(std::size_t capacity) { FCapacity = capacity; }

 private:
  // Whether Item may be reused: neither dirty nor held.
  static bool Reusable(const T* item) { return !item->IsDirty() && item->UseCount() == 0; }
  // The first reusable object from Item towards the most recent, or null.
  static T* ReusableFrom(T* item) {
    while (item != nullptr && !Reusable(item)) item = item->MruPrev;
    return item;
  }
  // The slot of Number: its Fibonacci hash, the top bits of the product.
  std::size_t SlotOf(std::uint32_t number) const {
    return static_cast<std::uint32_t>(number * 0x9E3779B9u) >> FSlotShift;
  }
  // Makes the slots eight times the objects (rounded up to a power of two, at least 16), each
  // object in its own unless an object after it in number order takes it.
  void RebuildSlots() {
    const std::size_t size = std::max<std::size_t>(std::bit_ceil(FItems.size() * 8), 16);
    FSlots.assign(size, nullptr);
    FSlotShift = 32 - std::countr_zero(size);
    for (T* item : FItems) FSlots[SlotOf((item->*NumberOf)())] = item;
  }
  // Empties Item's slot when Item holds it.
  void LeaveSlot(const T* item) {
    if (FSlots.empty()) return;
    T*& slot = FSlots[SlotOf((item->*NumberOf)())];
    if (slot == item) slot = nullptr;
  }

  // The first position whose number is not below Number.
  std::size_t LowerBound(std::uint32_t number) const {
    // Numbers past the last one (a file that grows) need no search.
    if (FItems.empty() || (FItems.back()->*NumberOf)() < number) return FItems.size();
    const auto it =
        std::lower_bound(FItems.begin(), FItems.end(), number,
                         [](const T* item, std::uint32_t n) { return (item->*NumberOf)() < n; });
    return static_cast<std::size_t>(it - FItems.begin());
  }

  void LinkFront(T* item) {
    // A search that passed every object has not seen this one.
    if (FSearchResumes && FSearchFrom == nullptr) FSearchFrom = item;
    item->MruPrev = nullptr;
    item->MruNext = FMru;
    if (FMru != nullptr) FMru->MruPrev = item;
    FMru = item;
    if (FLru == nullptr) FLru = item;
  }

  void Unlink(T* item) {
    // The search goes on from the next more recent object.
    if (item == FSearchFrom) FSearchFrom = item->MruPrev;
    if (item->MruPrev != nullptr) {
      item->MruPrev->MruNext = item->MruNext;
    } else {
      FMru = item->MruNext;
    }
    if (item->MruNext != nullptr) {
      item->MruNext->MruPrev = item->MruPrev;
    } else {
      FLru = item->MruPrev;
    }
    item->MruPrev = nullptr;
    item->MruNext = nullptr;
  }

  void DeleteAll() {
    for (T* item : FItems) delete item;
    FItems.clear();
    FSlots.clear();
  }

  // Owned: deleted by DeleteAll, or handed out by Remove, TakeVictims and TakeAll.
  std::vector<T*> FItems;
  // Power-of-two many (empty before the first object comes); SlotOf shifts by FSlotShift.
  std::vector<T*> FSlots;
  int FSlotShift = 32;
  T* FMru = nullptr;
  T* FLru = nullptr;
  std::size_t FCapacity = 0;
  // How far NoteVictim looks towards the front for the search's place.
  static constexpr std::size_t kNoteVictimSteps = 8;
  // Where ResumeVictimSearch starts when FSearchResumes (null: every object was passed); every
  // object from the least recently used one up to it is changed or held.
  T* FSearchFrom = nullptr;
  bool FSearchResumes = false;
};

}  // namespace engine
