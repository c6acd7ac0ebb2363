// Re-entrant critical sections of the engine.
//
// Every shared object of the engine (the file registry, each shared open file, the bitmap pool,
// the character-map cache ...) owns one section. A section is set up as AllocSection +
// InitSection and torn down as DoneSection + FreeSection; between the two a thread may enter it
// again while it holds it, and must leave it as many times as it entered. Code inside the engine
// holds a section through std::lock_guard / std::unique_lock (the section is BasicLockable), so
// every enter is paired with its leave even when an engine error is raised.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

namespace engine {

class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  // Makes the section usable. Entering a section that is not initialised throws
  // std::bad_optional_access.
  void Init() { mutex_.emplace(); }
  // Ends the use of the section; no thread may hold it.
  void Done() { mutex_.reset(); }
  bool Initialized() const { return mutex_.has_value(); }

  void lock() { mutex_.value().lock(); }
  void unlock() { mutex_.value().unlock(); }

 private:
  std::optional<std::recursive_mutex> mutex_;
};

// A new section, not yet initialised.
std::unique_ptr<TCriticalSection> AllocSection();
void InitSection(TCriticalSection& Section);
void EnterSection(TCriticalSection& Section);
void LeaveSection(TCriticalSection& Section);
void DoneSection(TCriticalSection& Section);
// Frees the section and clears the reference; nothing when it is already empty.
void FreeSection(std::unique_ptr<TCriticalSection>& Section);

// The usual pair in one call: a section ready to be entered.
std::unique_ptr<TCriticalSection> NewSection();
// DoneSection + FreeSection.
void DeleteSection(std::unique_ptr<TCriticalSection>& Section);

}  // namespace engine
