// Start and end of the engine.
#include "engine/storage/Engine.h"

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/Languages.h"
#include "engine/base/RecordsBitmap.h"
#include "engine/expr/ExpToken.h"

namespace engine {

namespace {

std::unique_ptr<std::mutex> gLibrarySection;

bool gInitialized = false;
std::unique_ptr<TDataSession> gDefaultSession;
// Not owned: it points at the default session or at one whose owner must keep it alive.
TDataSession* gCurrentSession = nullptr;

}  // namespace

void InitEngineLibrary() {
  CreateExpTokenStack();
  CreateRecordsBitmapStack();
  LanguageCharMaps().Clear();
  // The result is dropped, as the call is made only so that the registry exists from here on.
  GetFileList();
  gLibrarySection = std::make_unique<std::mutex>();
}

void DoneEngineLibrary() {
  gLibrarySection.reset();
  FreeFileList();
  LanguageCharMaps().Clear();
  FreeRecordsBitmapStack();
  FreeExpTokenStack();
}

std::mutex* EngineLibrarySection() {
  return gLibrarySection.get();
}

void InitializeEngine() {
  if (gInitialized) return;
  InitEngineLibrary();
  gDefaultSession = std::make_unique<TDataSession>(false);
  gCurrentSession = gDefaultSession.get();
  // Set last, so an exception in the steps above leaves the engine uninitialised and
  // GetCurrentDataSession still raises.
  gInitialized = true;
}

void FinalizeEngine() {
  if (!gInitialized) return;
  // Cleared before the default session goes, so it never points at a destroyed object. Sessions
  // from CreateDataSession belong to their callers and are not freed here.
  gCurrentSession = nullptr;
  gDefaultSession.reset();
  DoneEngineLibrary();
  gInitialized = false;
}

TDataSession* GetCurrentDataSession() {
  if (!gInitialized) RaiseEngineError(QUENTO_NOTINITIALIZED);
  return gCurrentSession;
}

void SetCurrentDataSession(TDataSession* session) {
  gCurrentSession = session;
}

std::unique_ptr<TDataSession> CreateDataSession(bool track_objects) {
  return std::make_unique<TDataSession>(track_objects);
}

void FreeDataSession(std::unique_ptr<TDataSession>& session) {
  if (!session) return;
  // Compared while the session still exists; freeing a session that is not current leaves the
  // current one in place.
  if (session.get() == gCurrentSession) gCurrentSession = gDefaultSession.get();
  session.reset();
}

}  // namespace engine
