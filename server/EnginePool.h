// A pooled engine connection of the server: one engine database (with its session) through
// which a query service reaches its tables, and the one lock that lets a single request use it
// at a time.
//
// A request holds the pool from its first engine call to its reply's end, so the transaction of
// one request never mixes with another's. Reconnecting the database to another folder takes the
// same lock: requests in flight finish first, and every request after it reads the new folder.
// When a request lets go of the pool with a transaction still open, it is rolled back.
//
// Lock order: the pool's lock before the process-wide call section of the engine components.
#pragma once

#include <mutex>
#include <string>

namespace engine {
class TQUENTODatabase;
}

namespace server {

class EnginePool {
 public:
  // Borrows the database (and through it its session); both outlive the pool.
  explicit EnginePool(engine::TQUENTODatabase& database) : database_(database) {}
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Holds the pool for one request; rolls back a transaction left open when it ends.
  class Lease {
   public:
    explicit Lease(EnginePool& pool);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    engine::TQUENTODatabase& Database() const { return pool_.database_; }

   private:
    EnginePool& pool_;
    std::unique_lock<std::mutex> lock_;
  };

  // Waits for the request in flight, then disconnects the database, points it at `directory` and
  // connects it again (the engine's error passes on, leaving it disconnected).
  void Reconnect(const std::string& directory);
  // Whether the database is connected now (waits for the request in flight).
  bool Connected();

 private:
  engine::TQUENTODatabase& database_;
  std::mutex mutex_;
};

}  // namespace server
