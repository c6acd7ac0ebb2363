// The named options of a table's write-back, shared by the table, its cursors and the remote
// call that asks a server for it.
#pragma once

namespace engine {

// What a write-back does besides writing what changed (TDataTable::FlushBuffers,
// TDataCursor::FlushBuffers and remote::FlushBuffers, which sends all but FlushOS).
struct TFlushOptions {
  // An exclusive cursor writes too (it otherwise only marks the headers changed).
  bool Force = false;
  // The caches shrink afterwards.
  bool Trim = false;
  // The data, index and BLOB headers are written even when unchanged (a cursor: marked
  // changed).
  bool Data = false;
  bool Index = false;
  bool Blob = false;
  // The OS buffers are flushed when anything was written.
  bool FlushOS = false;
};

}  // namespace engine
