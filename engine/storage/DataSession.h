// Engine sessions: the settings every piece of work of one session runs under, its working and
// private directories and the table passwords it knows.
//
// A session has no lock of its own: the session component serialises every call into the
// engine with one process-wide lock. Paths are kept with "/" separators and a trailing "/".
// The default private directory is one the session makes for itself (mode 0700, under $TMPDIR
// or /tmp); it is removed when the session is freed, if it is still empty.
//
// A remote session sends every operation to its server through its remote client
// (RemoteClient, engine/remote): each operation that has a remote branch starts with one line
// that, for a remote session, calls the client and returns; a local session does the work
// itself. The client lives as long as the session and disconnects with it.
//
// A session owns the database directories it opened (TDataDirectory): one per path, shared by
// reference count; freeing the session frees them, which rolls back their transactions.
//
// Lock waits: every wait between two tries of a lock between processes (record locks, the data
// file's header semaphore, the index and BLOB files' reader and writer locks) goes through
// LockWait. The component layer installs a hook there that releases its process-wide lock for
// the wait and takes it again, so no process-wide lock is held while a lock is awaited. The
// engine calls LockWait only between tries, with no engine state half changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TDataDirectory;
namespace remote {
class TRemoteClient;
}

// Waits between two tries of a lock: the hook receives the time to wait and must wait it (an
// empty hook restores the plain sleep). The hook is process-wide.
using TLockWaitHook = std::function<void(std::chrono::milliseconds)>;
void SetLockWaitHook(TLockWaitHook hook);
// Waits Time through the installed hook, or sleeps it.
void LockWait(std::chrono::milliseconds time);

class TDataSession {
 public:
  // A local session with the default settings. TrackObjects: directories keep lists of their
  // cursors and statements and free them with themselves.
  explicit TDataSession(bool track_objects);
  // Frees the directories (rolling back their transactions), then removes the private
  // directory the session made when it is still empty.
  ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  const bool TrackObjects;
  // The session talks to a remote engine server instead of working on files; set it while the
  // client is not connected.
  bool Remote = false;
  // The connection to the server of a remote session: its settings, connect, login, logout.
  // Owned by the session; valid for the session's life.
  remote::TRemoteClient& RemoteClient() const { return *FRemoteClient; }
  // Cache limits of the files the session opens; the session component sets them on start-up.
  std::int32_t RecordBufferBytes = 16384;  // per data file: bytes of cached records
  std::int32_t RecordBufferCount = 8192;   // per data file: cached records; sort run length
  std::int32_t IndexBufferBytes = 16384;   // per index file: sizes the page caches
  std::int32_t BlobBufferBytes = 32768;    // per BLOB file: bytes of cached blocks
  std::int32_t BlobBufferCount = 8192;     // per BLOB file: cached blocks
  // Per table in a transaction: bytes of cached records, index pages and BLOB blocks beyond
  // which the changes are written out before the commit (the table's journal keeps them
  // undoable); 0 keeps every change in memory until the commit.
  std::int32_t TransactionBufferBytes = 16 << 20;
  // Tries (1 + retries, 3 ms apart) of the data file's header semaphore and of the index and
  // BLOB files' reader and writer locks.
  std::int32_t FileLockTries = 32767;

  // The process's current directory when the session was made, with "/" appended: where
  // databases opened without a path are (empty when the directory could not be read).
  const std::string& WorkingDir() const { return FWorkingDir; }
  // The directory for temporary files: PrivateDir, or WorkingDir when that is empty.
  const std::string& GetPrivateDir() const;
  // An empty text empties PrivateDir; otherwise the text is trimmed, "\" becomes "/" and a
  // "/" is appended unless it ends with one.
  void SetPrivateDir(std::string_view dir);
  // PrivateDir back to the directory the session made for itself at its creation (empty, so
  // WorkingDir, only when none could be made).
  void ResetPrivateDir() { FPrivateDir = FOwnPrivateDir; }

  // Setters store a value that differs; a remote session then resends its parameters.
  std::uint16_t ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(std::uint16_t steps);
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool flush);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool strict);
  std::uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(std::uint8_t count);
  std::uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(std::uint16_t milliseconds);
  std::uint8_t LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(std::uint8_t protocol);
  // A remote session that is logged in sends the settings above to its server; the setters
  // call it, and the session component after logging in. Nothing for a local session.
  void SendSessionParams();
  // The percentage of work between two progress callbacks: 100 div ProgressSteps (100 for 0).
  std::int32_t GetProgressInterval() const;

  // Table passwords (each cut to 255 characters; compared exactly, case-sensitively).
  // Adding ignores an empty or known password; removing drops the first equal entry.
  void AddPassword(std::string_view password);
  void RemovePassword(std::string_view password);
  void RemoveAllPasswords();
  bool PasswordExists(std::string_view password) const;
  const std::vector<std::string>& Passwords() const { return FPasswords; }

  // Database directories. OpenDirectory gives the directory of DatabaseName at Path with its
  // reference count raised: "Memory" (any case) names the in-memory directory, whose path is
  // Path or empty; any other name has Path, or WorkingDir when Path is empty ("\" read as "/",
  // a "/" appended). A directory of the session of the same kind (memory or disk) and path
  // (case-insensitive) is shared; it keeps the first name. The session owns the directory; the
  // pointer stays valid until the CloseDirectory that drops its last reference, or the
  // session's end.
  TDataDirectory* OpenDirectory(std::string_view databaseName, std::string_view path,
                                bool localOnly = false);
  // Drops one reference of a directory of this session (others are ignored); the last one frees
  // it, rolling back its transaction and closing its tables.
  void CloseDirectory(TDataDirectory* directory, bool localOnly = false);
  // Frees every directory.
  void FreeDirectories();
  const std::vector<std::unique_ptr<TDataDirectory>>& Directories() const { return FDirectories; }

 private:
  std::string FWorkingDir;
  std::string FPrivateDir;
  std::string FOwnPrivateDir;  // the directory this session made, removed with it when empty
  std::uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  std::uint8_t FLockRetryCount = 15;
  std::uint16_t FLockWaitTime = 100;
  std::uint8_t FLockProtocol = 0;
  std::vector<std::string> FPasswords;
  std::vector<std::unique_ptr<TDataDirectory>> FDirectories;
  std::unique_ptr<remote::TRemoteClient> FRemoteClient;
};

}  // namespace engine
