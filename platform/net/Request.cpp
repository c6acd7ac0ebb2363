// Requests on the wire (layout in Request.h).
#include "platform/net/Request.h"

#include <stdexcept>

#include "platform/net/NetError.h"

namespace platform {

namespace {

// Writes a client's request field by field and reads it back on the server in steps. WriteRequest
// checks the listed changes, then writes the header and, for a resolve, each dataset with its
// changes. RequestReader takes the header through ReadStart and ReadBody, in that order, and then
// a resolve's datasets and changes on demand through NextDataset and NextChange. Its position
// lives in inDataset_ and consumed_, while fieldCount_ tells NextChange how many values to read.
void WriteParams(MessageWriter& out, const std::vector<WireParam>& params) {
  out.U32(static_cast<std::uint32_t>(params.size()));
  for (const WireParam& p : params) {
    WriteText(out, p.Name);
    WriteValue(out, p.Val);
  }
}

std::vector<WireParam> ReadParams(MessageReader& in) {
  const std::uint32_t count = in.U32();
  // Checked before the vector is sized, so a damaged count cannot cause a huge allocation.
  if (count > in.Limits().MaxParams) throw EWireError("Demasiados parámetros.");
  std::vector<WireParam> params(count);
  for (WireParam& p : params) {
    p.Name = ReadText(in, in.Limits().MaxName);
    p.Val = ReadValue(in);
  }
  return params;
}

// A marker of 1 before each item and 0 after the last stands in for a count, so the writer need
// not know beforehand how many changes will come.
bool ReadMore(MessageReader& in) {
  const std::uint8_t more = in.U8();
  if (more > 1) throw EWireError("Una marca de lista no es 0 ni 1.");
  return more == 1;
}

}  // namespace

void WriteRequest(MessageWriter& out, const Request& request) {
  // With 5 fields, an insert needs 0 old and 5 new values, a modification 5 and 5, a deletion 5
  // and 0.
  const auto check = [](const Change& c, std::size_t n) {
    const bool old = c.Kind != WireChangeKind::Insert;
    const bool now = c.Kind != WireChangeKind::Delete;
    if (c.OldValues.size() != (old ? n : 0) || c.NewValues.size() != (now ? n : 0)) {
      throw std::invalid_argument("Un cambio no tiene un valor por cada campo.");
    }
  };
  // Both lists are written whatever the kind; check has made sure that the one the kind does not
  // use is empty.
  const auto write = [&out](const Change& c) {
    out.U8(1);
    out.U8(static_cast<std::uint8_t>(c.Kind));
    WriteValues(out, c.OldValues);
    WriteValues(out, c.NewValues);
  };
  // Checked before the first byte leaves, so a refused request leaves the connection usable.
  for (const ResolveDataset& d : request.Datasets) {
    for (const Change& c : d.Changes) check(c, d.Header.Fields.size());
  }
  const RequestHeader& h = request.Header;
  WriteText(out, h.Version);
  WriteText(out, h.Service);
  WriteText(out, h.Session);
  out.U8(static_cast<std::uint8_t>(h.Kind));
  switch (h.Kind) {
    case RequestKind::Rows:
    case RequestKind::Execute:
      WriteText(out, h.Statement);
      WriteParams(out, h.Params);
      break;
    case RequestKind::Logon:
      WriteText(out, h.User);
      WriteText(out, h.Password);
      break;
    case RequestKind::Resolve:
      out.U8(h.AllOrNothing ? 1 : 0);
      out.U32(static_cast<std::uint32_t>(h.PreStatements.size()));
      for (const PreStatement& s : h.PreStatements) {
        WriteText(out, s.Statement);
        WriteParams(out, s.Params);
      }
      for (const ResolveDataset& d : request.Datasets) {
        out.U8(1);
        WriteText(out, d.Header.Statement);
        WriteText(out, d.Header.TableName);
        WriteText(out, d.Header.KeyFields);
        WriteFieldDefs(out, d.Header.Fields);
        for (const Change& c : d.Changes) write(c);
        if (d.MoreChanges) {
          // One object serves every call, so MoreChanges must clear what the last change left: an
          // insert after a modification fails the check if OldValues is still filled.
          Change c;
          while (d.MoreChanges(c)) {
            check(c, d.Header.Fields.size());
            write(c);
          }
        }
        out.U8(0);
      }
      // Written even when there are no datasets, as the reader expects a marker right after the
      // statements to run first.
      out.U8(0);
      break;
  }
}

RequestHeader RequestReader::ReadHeader() {
  RequestHeader h = ReadStart();
  ReadBody(h);
  return h;
}

// Stops right after the kind and leaves consumed_ false, so a caller that refuses the request can
// still drop its body with SkipRest. The version is read here but not compared.
RequestHeader RequestReader::ReadStart() {
  const WireLimits& limits = in_.Limits();
  RequestHeader h;
  h.Version = ReadText(in_, limits.MaxName);
  h.Service = ReadText(in_, limits.MaxName);
  h.Session = ReadText(in_, limits.MaxName);
  const std::uint8_t kind = in_.U8();
  if (kind < 1 || kind > 4) throw EWireError("Una petición es de una clase desconocida.");
  h.Kind = static_cast<RequestKind>(kind);
  return h;
}

void RequestReader::ReadBody(RequestHeader& h) {
  const WireLimits& limits = in_.Limits();
  switch (h.Kind) {
    case RequestKind::Rows:
    case RequestKind::Execute:
      h.Statement = ReadText(in_, limits.MaxStatement);
      h.Params = ReadParams(in_);
      break;
    case RequestKind::Logon:
      h.User = ReadText(in_, limits.MaxName);
      h.Password = ReadText(in_, limits.MaxName);
      break;
    case RequestKind::Resolve: {
      const std::uint8_t all = in_.U8();
      if (all > 1) throw EWireError("El indicador de todo o nada de una grabación no es 0 ni 1.");
      h.AllOrNothing = all == 1;
      const std::uint32_t count = in_.U32();
      if (count > limits.MaxPreStatements) throw EWireError("Demasiadas sentencias previas.");
      h.PreStatements.resize(count);
      for (PreStatement& s : h.PreStatements) {
        s.Statement = ReadText(in_, limits.MaxStatement);
        s.Params = ReadParams(in_);
      }
      // Returns past the end check below: the datasets are still to come, and consumed_ must stay
      // false for NextDataset to read them.
      return;
    }
  }
  in_.ExpectMessageEnd();
  consumed_ = true;
}

bool RequestReader::NextDataset(DatasetHeader& header) {
  // Requests of the other kinds were consumed by ReadBody, so they show no datasets.
  if (consumed_) return false;
  // Changes the service left unread lie before the next dataset's marker, so they are read and
  // dropped first.
  Change skipped;
  while (inDataset_) NextChange(skipped);
  if (!ReadMore(in_)) {
    in_.ExpectMessageEnd();
    consumed_ = true;
    return false;
  }
  const WireLimits& limits = in_.Limits();
  header.Statement = ReadText(in_, limits.MaxStatement);
  header.TableName = ReadText(in_, limits.MaxName);
  header.KeyFields = ReadText(in_, limits.MaxName);
  header.Fields = ReadFieldDefs(in_);
  // Changes carry no count of values, so NextChange depends on this one.
  fieldCount_ = header.Fields.size();
  inDataset_ = true;
  return true;
}

bool RequestReader::NextChange(Change& change) {
  // Reads nothing before the first dataset or once the current one has ended, so an extra call
  // cannot take the next dataset's marker.
  if (!inDataset_) return false;
  if (!ReadMore(in_)) {
    inDataset_ = false;
    return false;
  }
  const std::uint8_t kind = in_.U8();
  if (kind < 1 || kind > 3) throw EWireError("Un cambio es de una clase desconocida.");
  change.Kind = static_cast<WireChangeKind>(kind);
  // The caller may pass the same object again; without this an insert would keep the old values of
  // the modification before it.
  change.OldValues.clear();
  change.NewValues.clear();
  if (change.Kind != WireChangeKind::Insert) change.OldValues = ReadValues(in_, fieldCount_);
  if (change.Kind != WireChangeKind::Delete) change.NewValues = ReadValues(in_, fieldCount_);
  return true;
}

// After this NextDataset and NextChange return false without touching the reader, and a second
// call does nothing.
void RequestReader::SkipRest() {
  if (consumed_) return;
  in_.SkipMessage();
  inDataset_ = false;
  consumed_ = true;
}

}  // namespace platform
