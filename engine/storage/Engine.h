// Start and end of the engine: the library globals, the default session and the current
// session.
//
// The library globals exist from InitEngineLibrary to DoneEngineLibrary, that is from
// InitializeEngine to FinalizeEngine: the process-wide pools (expression nodes, then record
// bitmaps), the character-map cache of the languages and the registry of open files after
// them, and last the library section; they are
// freed in the reverse order. The default session lives just as long; the current
// session is the one the dataset layer works through at the moment. None of this is
// synchronised: the session component makes every call into the engine under one
// process-wide lock.
#pragma once

#include <memory>
#include <mutex>

#include "engine/storage/DataSession.h"

namespace engine {

// Makes the library globals.
void InitEngineLibrary();
// Frees the library globals (idle pooled objects with them).
void DoneEngineLibrary();
// The library section: a lock of the engine library that exists between InitEngineLibrary and
// DoneEngineLibrary (null outside); the engine itself never takes it.
std::mutex* EngineLibrarySection();

// Once per process until FinalizeEngine: makes the library globals and the default session
// (TrackObjects false), which becomes current. A second call does nothing.
void InitializeEngine();
// When initialised: frees the default session and the library globals; no session is current.
void FinalizeEngine();
// The current session (null only after SetCurrentDataSession(nullptr)); before InitializeEngine
// or after FinalizeEngine it raises QUENTO_NOTINITIALIZED (10758).
TDataSession* GetCurrentDataSession();
// Makes Session current, unchecked. The caller keeps it alive while it is current.
void SetCurrentDataSession(TDataSession* session);
// A new session, owned by the caller.
std::unique_ptr<TDataSession> CreateDataSession(bool track_objects);
// Frees the session (an empty reference does nothing) and empties the reference; when it was
// current, the default session becomes current again.
void FreeDataSession(std::unique_ptr<TDataSession>& session);

}  // namespace engine
