/*
 * Creates, enters, leaves and destroys heap-allocated sections owned by the caller's unique_ptr;
 * entering belongs between InitSection and DoneSection.
 */
#include "engine/base/CriticalSection.h"

namespace engine {

std::unique_ptr<TCriticalSection> AllocSection() {
  return std::make_unique<TCriticalSection>();
}

void InitSection(TCriticalSection& Section) {
  Section.Init();
}
void EnterSection(TCriticalSection& Section) {
  Section.lock();
}
void LeaveSection(TCriticalSection& Section) {
  Section.unlock();
}
void DoneSection(TCriticalSection& Section) {
  Section.Done();
}
void FreeSection(std::unique_ptr<TCriticalSection>& Section) {
  Section.reset();
}

std::unique_ptr<TCriticalSection> NewSection() {
  auto section = AllocSection();
  InitSection(*section);
  return section;
}

void DeleteSection(std::unique_ptr<TCriticalSection>& Section) {
  // An empty pointer is tolerated: the test avoids dereferencing it, and resetting an empty
  // unique_ptr does nothing.
  if (Section) DoneSection(*Section);
  FreeSection(Section);
}

}  // namespace engine
