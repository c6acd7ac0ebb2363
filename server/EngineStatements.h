// Runs one SQL text with named parameters on an engine database, through the query component,
// and hands its result on as field definitions and rows of wire values.
//
// The text is the engine's dialect with ":name" parameters; each parameter carries its type, so
// a NULL is bound with the type of the field it stands for. Statements that return rows give
// their fields once and then every row; the others give the rows they affected. Rows are read a
// batch at a time, under one hold of the session each (the statement's run and the first batch
// share one), and go to the receiver outside it; without BLOB fields the engine reads each batch
// in one call and the values are decoded straight from the records (for a receiver of encoded
// rows, straight to their wire bytes).
//
// A statement cache keeps the SELECT, INSERT, UPDATE and DELETE texts last run on one session
// prepared (parsed, their tables open), so that running the same text again only binds its
// values: a published query asked for again, or a resolve's rows of one shape. Other statements
// (those that create, alter or drop tables) are prepared for their run only. A statement whose
// run fails leaves the cache. The cache belongs to one session and is used by one thread at a
// time; it must be emptied before its database closes.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Reply.h"
#include "platform/net/WireValue.h"
#include "server/ResolverStatements.h"

namespace engine {
class TQUENTODatabase;
class TQUENTOQuery;
}  // namespace engine

namespace server {

// Receives a result: its fields once, then its rows. With Rows set, the rows come encoded as
// the reply carries them, a batch at a time, and Row is not called.
struct ResultReceiver {
  std::function<void(const std::vector<platform::WireFieldDef>&)> Fields;
  std::function<void(const platform::WireRow&)> Row;
  std::function<void(const platform::EncodedRows&)> Rows;
};

// Prepared statements of one session, the most recently run first, at most kCapacity of them.
//
// A full cache makes room for a new statement by dropping, in this order: the least recently run
// of the statements not run for kStale preparations; else the most recently prepared of those run
// only once; else the least recently run. A loop over more texts than the cache holds (the
// global calculation runs some 70 per locality) so keeps the texts of its first turn that fit
// prepared for the next turns, where dropping the least recently run would prepare every text
// of every turn again; texts of an earlier loop leave once they have gone unused for kStale
// preparations. More room is no cure: every table a kept statement holds open takes part in
// every transaction of the session.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr std::size_t kStale = 2 * kCapacity;

  StatementCache();
  // Frees every statement.
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The prepared query of `sql` on `database`, made and kept when the text is of a kind that is
  // kept; null for one that is not (run it on a query of its own).
  engine::TQUENTOQuery* Find(engine::TQUENTODatabase& database, const std::string& sql);
  // Drops the statement of `sql` (after a failed run).
  void Forget(const std::string& sql);
  // Frees every statement (before the database closes, or another session changes a table).
  void Clear();
  // How many statements the cache has prepared since it was made.
  std::size_t Preparations() const { return preparations_; }

 private:
  friend std::int64_t RunStatement(engine::TQUENTODatabase& database, const std::string& sql,
                                   const std::vector<StatementParam>& params,
                                   const ResultReceiver* receiver, StatementCache* cache);
  struct Entry;
  // The entry a full cache drops for a new statement.
  std::list<Entry>::iterator Victim();
  std::list<Entry> entries_;
  std::size_t preparations_ = 0;
};

// Runs `sql` on `database` (connected; the caller holds its pool). Rows go to `receiver` when the
// statement returns some and a receiver is given. Returns the rows the statement affected (0
// for one that returns rows). Raises the engine's or the query component's errors. With a
// cache, the statement is taken from it (and kept there) where its kind allows.
std::int64_t RunStatement(engine::TQUENTODatabase& database, const std::string& sql,
                          const std::vector<StatementParam>& params, const ResultReceiver* receiver,
                          StatementCache* cache = nullptr);

// One INSERT, UPDATE or DELETE text prepared once and run for many rows, its values given by
// position (the first value for the first parameter the text names, and so on): a resolve's
// rows of one shape, with no look-up of the text among the cached statements and no parameter
// found by its name. The statement is prepared at its first run, and again at the run after
// one that failed. It belongs to one session, is used by one thread at a time, and must go
// before its database closes.
class PreparedStatement {
 public:
  PreparedStatement(engine::TQUENTODatabase& database, std::string sql);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  // Runs the statement with `params` (their names are not looked at); the rows it affected.
  // Raises the engine's or the query component's errors, and EDatabaseError for a number of
  // values other than the text's parameters.
  std::int64_t Run(const std::vector<StatementParam>& params);

 private:
  engine::TQUENTODatabase& database_;
  std::string sql_;
  std::unique_ptr<engine::TQUENTOQuery> query_;
};

// The rows of a SELECT, whole (for the server's own small reads).
struct WholeResult {
  std::vector<platform::WireFieldDef> Fields;
  std::vector<platform::WireRow> Rows;
};
WholeResult ReadAll(engine::TQUENTODatabase& database, const std::string& sql,
                    const std::vector<StatementParam>& params, StatementCache* cache = nullptr);

// Whether `sql` only reads: a SELECT that writes no table (no INTO).
bool ReadsOnly(const std::string& sql);
// Whether `sql` changes rows only: an INSERT, UPDATE or DELETE (no table made or changed).
bool ChangesRowsOnly(const std::string& sql);

}  // namespace server
