/*
 * Checks the life cycle of the process-wide engine state: the default and current sessions, the
 * token and bitmap pools and the library section. These exist only between InitializeEngine and
 * FinalizeEngine, so the cases look at them before, between and after those calls. Sessions made
 * by CreateDataSession belong to the caller and become current only through SetCurrentDataSession.
 */
#include "engine/storage/Engine.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/RecordsBitmap.h"
#include "engine/expr/ExpToken.h"

namespace engine {
namespace {

// Every case leaves the engine finalised, as it found it.
class EngineTest : public ::testing::Test {
 protected:
  // Also runs after cases that finalised the engine themselves, which relies on a repeated
  // FinalizeEngine being harmless.
  void TearDown() override { FinalizeEngine(); }
};

// Passes only if the call throws the engine's own error type with this code and exact text; a
// normal return is reported as a failure.
void ExpectNotInitialized() {
  try {
    GetCurrentDataSession();
    ADD_FAILURE() << "GetCurrentDataSession answered without an engine";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_NOTINITIALIZED);
    EXPECT_STREQ(e.what(), "QUENTO Engine Error # 10758 The database engine is not initialized");
  }
}

TEST_F(EngineTest, CurrentSessionNeedsAnInitializedEngine) {
  ExpectNotInitialized();
  InitializeEngine();
  TDataSession* const session = GetCurrentDataSession();
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->TrackObjects);
  FinalizeEngine();
  ExpectNotInitialized();
  FinalizeEngine();  // a second end does nothing
  ExpectNotInitialized();
}

TEST_F(EngineTest, SecondInitializeKeepsTheDefaultSession) {
  InitializeEngine();
  TDataSession* const first = GetCurrentDataSession();
  // The password marks the session: a replacement that happened to reuse the same address would
  // still lack it.
  first->AddPassword("Secreto");
  InitializeEngine();
  EXPECT_EQ(GetCurrentDataSession(), first);
  EXPECT_TRUE(GetCurrentDataSession()->PasswordExists("Secreto"));
}

TEST_F(EngineTest, LibraryGlobalsLiveBetweenInitializeAndFinalize) {
  EXPECT_EQ(ExpTokenStack(), nullptr);
  EXPECT_EQ(RecordsBitmapStack(), nullptr);
  EXPECT_EQ(EngineLibrarySection(), nullptr);
  InitializeEngine();
  ASSERT_NE(ExpTokenStack(), nullptr);
  ASSERT_NE(RecordsBitmapStack(), nullptr);
  EXPECT_NE(EngineLibrarySection(), nullptr);

  // A released node goes to its pool instead of being freed, so one allocation and one release
  // leave an idle count of 1. The bitmap pool works the same way.
  TExpToken* node = AllocToken();
  ReleaseToken(node);
  auto bitmap = AllocRecordsBitmap();
  ReleaseRecordsBitmap(bitmap);
  EXPECT_EQ(ExpTokenStack()->IdleCount(), 1u);
  EXPECT_EQ(RecordsBitmapStack()->IdleCount(), 1u);

  FinalizeEngine();
  EXPECT_EQ(ExpTokenStack(), nullptr);
  EXPECT_EQ(RecordsBitmapStack(), nullptr);
  EXPECT_EQ(EngineLibrarySection(), nullptr);
}

TEST_F(EngineTest, SwitchingTheCurrentSession) {
  InitializeEngine();
  TDataSession* const default_session = GetCurrentDataSession();
  std::unique_ptr<TDataSession> other = CreateDataSession(true);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->TrackObjects);
  EXPECT_NE(other.get(), default_session);
  // Guards the rule that a new session has to be made current explicitly.
  EXPECT_EQ(GetCurrentDataSession(), default_session);  // creating does not switch

  SetCurrentDataSession(other.get());
  EXPECT_EQ(GetCurrentDataSession(), other.get());
  SetCurrentDataSession(default_session);
  EXPECT_EQ(GetCurrentDataSession(), default_session);

  // Freeing the current session leaves the default one current, never a freed one.
  SetCurrentDataSession(other.get());
  FreeDataSession(other);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(GetCurrentDataSession(), default_session);

  // An empty pointer is accepted and leaves the current session alone.
  std::unique_ptr<TDataSession> none;
  FreeDataSession(none);
  EXPECT_EQ(GetCurrentDataSession(), default_session);
}

TEST_F(EngineTest, SessionsCanOutliveTheEngine) {
  InitializeEngine();
  std::unique_ptr<TDataSession> other = CreateDataSession(false);
  // Taken while the pool exists but given back after it is gone, so the release cannot count on a
  // pool.
  auto bitmap = AllocRecordsBitmap();
  FinalizeEngine();
  ReleaseRecordsBitmap(bitmap);  // no pool any more: freed
  EXPECT_EQ(bitmap, nullptr);
  // The caller's session must still work and be freed normally with the engine finalised.
  other->AddPassword("x");
  FreeDataSession(other);
}

}  // namespace
}  // namespace engine
