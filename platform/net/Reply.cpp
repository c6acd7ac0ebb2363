// Replies on the wire (layout in Reply.h).
#include "platform/net/Reply.h"

#include <algorithm>
#include <stdexcept>

#include "platform/net/NetError.h"

namespace platform {

namespace {

// Writes a reply as a version text and tagged sections, and reads one back into a ClientResult.
// ReplyWriter sends the version on construction, then uses hasFields_ and fieldCount_ to keep rows
// behind the field definitions they must match; End comes last and finishes the message.
// EncodedRows builds row sections in its own buffer, and AddRows passes them on unchanged.
// ReadReply loops over the sections until the end section returns the result or throws the
// server's failure. Both directions share the tags and flag bits here, so client and server must
// agree on them.
enum Section : std::uint8_t {
  kFields = 1,
  kRow = 2,
  kResolveError = 3,
  kRefreshedRow = 4,
  kLogon = 5,
  kEnd = 6,
};

constexpr std::uint8_t kAccepted = 1;
constexpr std::uint8_t kAdministrator = 2;
constexpr std::uint8_t kWholeTemplate = 4;

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

// The sizes are compared first because std::equal reads as many characters of b as a has. Only a
// to z are folded, so "KBMMW_1.0" matches "kbmMW_1.0", while bytes outside ASCII must be
// identical.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

ReplyWriter::ReplyWriter(MessageWriter& out, std::string_view version) : out_(out) {
  WriteText(out_, version);
}

void ReplyWriter::Fields(const std::vector<WireFieldDef>& fields) {
  if (hasFields_) throw std::logic_error("Los campos de la respuesta ya se enviaron.");
  out_.U8(kFields);
  WriteText(out_, kStreamVersion);
  WriteFieldDefs(out_, fields);
  hasFields_ = true;
  fieldCount_ = fields.size();
}

void ReplyWriter::AddRow(const WireRow& row) {
  // A row section carries no count of its values: the reader takes it from the field definitions.
  // One value too many or too few would make it misread everything after this row.
  if (!hasFields_ || row.size() != fieldCount_) {
    throw std::logic_error("Una fila no corresponde a los campos de la respuesta.");
  }
  out_.U8(kRow);
  WriteValues(out_, row);
}

WireBuffer& EncodedRows::BeginRow() {
  // The tag goes in with each row, so the buffer already holds complete sections and AddRows needs
  // no further framing. The row counts from here, before its values are written.
  buffer_.U8(kRow);
  ++count_;
  return buffer_;
}

void ReplyWriter::AddRows(const EncodedRows& rows) {
  if (!hasFields_) throw std::logic_error("Hay filas antes de los campos de la respuesta.");
  out_.Bytes(rows.Bytes());
}

void ReplyWriter::AddResolveError(const ResolveError& error) {
  out_.U8(kResolveError);
  out_.U32(error.Dataset);
  out_.U32(error.Row);
  out_.I32(error.ErrorType);
  WriteText(out_, error.Message);
}

void ReplyWriter::AddRefreshedRow(const RefreshedRow& row) {
  out_.U8(kRefreshedRow);
  out_.U32(row.Dataset);
  out_.U32(row.Row);
  // Unlike a plain row, a refreshed row states its own count, since nothing ties it to the reply's
  // fields.
  out_.U32(static_cast<std::uint32_t>(row.Values.size()));
  WriteValues(out_, row.Values);
}

void ReplyWriter::Logon(const LogonReply& logon) {
  out_.U8(kLogon);
  out_.U8(static_cast<std::uint8_t>(logon.Outcome));
  // Three independent bits in one byte: an accepted administrator without the whole template gives
  // 1 | 2 = 3.
  out_.U8((logon.Accepted ? kAccepted : 0) | (logon.Administrator ? kAdministrator : 0) |
          (logon.WholeTemplate ? kWholeTemplate : 0));
  WriteText(out_, logon.UserName);
  out_.U16(static_cast<std::uint16_t>(logon.Rights.size()));
  for (std::uint16_t r : logon.Rights) out_.U16(r);
}

void ReplyWriter::End(bool failed, std::int32_t code, std::string_view message,
                      std::int64_t rowsAffected) {
  out_.U8(kEnd);
  out_.U8(failed ? 1 : 0);
  out_.I32(code);
  WriteText(out_, message);
  out_.I64(rowsAffected);
  out_.Finish();
}

ClientResult ReadReply(MessageReader& in, std::string_view version, RowSink* sink) {
  const WireLimits& limits = in.Limits();
  const std::string replyVersion = ReadText(in, limits.MaxName);
  if (!SameText(replyVersion, version)) {
    // The rest of the message is dropped before the throw, so the next read does not start in the
    // middle of this reply.
    in.SkipMessage();
    throw ELinkError("El servidor respondió con la versión \"" + replyVersion +
                     "\" en lugar de \"" + std::string(version) + "\".");
  }
  ClientResult result;
  for (;;) {
    const std::uint8_t section = in.U8();
    switch (section) {
      case kFields: {
        if (result.HasFields) throw EWireError("Una respuesta envía sus campos dos veces.");
        const std::string stream = ReadText(in, limits.MaxName);
        if (stream != kStreamVersion) {
          throw EWireError("El resultado viene en la versión \"" + stream + "\" en lugar de \"" +
                           std::string(kStreamVersion) + "\".");
        }
        result.Fields = ReadFieldDefs(in);
        result.HasFields = true;
        // The sink learns the fields before its first row, because rows ahead of this section are
        // refused below.
        if (sink != nullptr) sink->Fields(result.Fields);
        break;
      }
      case kRow: {
        if (!result.HasFields)
          throw EWireError("Una respuesta envía una fila antes de sus campos.");
        WireRow row = ReadValues(in, result.Fields.size());
        if (sink != nullptr) {
          sink->AddRow(std::move(row));
        } else {
          result.Rows.push_back(std::move(row));
        }
        break;
      }
      case kResolveError: {
        ResolveError e;
        e.Dataset = in.U32();
        e.Row = in.U32();
        e.ErrorType = in.I32();
        e.Message = ReadText(in, limits.MaxName);
        result.ResolveErrors.push_back(std::move(e));
        break;
      }
      case kRefreshedRow: {
        RefreshedRow r;
        r.Dataset = in.U32();
        r.Row = in.U32();
        const std::uint32_t count = in.U32();
        // Checked before the values are read, so a damaged count cannot ask for more than
        // MaxFields of them.
        if (count > limits.MaxFields)
          throw EWireError("Una fila actualizada trae demasiados valores.");
        r.Values = ReadValues(in, count);
        result.RefreshedRows.push_back(std::move(r));
        break;
      }
      case kLogon: {
        LogonReply l;
        const std::uint8_t outcome = in.U8();
        if (outcome > kLastLogonOutcome)
          throw EWireError("La respuesta al inicio de sesión trae un resultado desconocido.");
        l.Outcome = static_cast<LogonOutcome>(outcome);
        const std::uint8_t flags = in.U8();
        // The known bits make 7, so a byte of 8 or more is refused rather than having its extra
        // bits ignored.
        if ((flags & ~(kAccepted | kAdministrator | kWholeTemplate)) != 0) {
          throw EWireError("La respuesta al inicio de sesión trae indicadores desconocidos.");
        }
        l.Accepted = (flags & kAccepted) != 0;
        l.Administrator = (flags & kAdministrator) != 0;
        l.WholeTemplate = (flags & kWholeTemplate) != 0;
        l.UserName = ReadText(in, limits.MaxName);
        // The count is a u16, which by itself bounds the list to 65535 ids.
        l.Rights.resize(in.U16());
        for (std::uint16_t& r : l.Rights) r = in.U16();
        result.Logon = std::move(l);
        break;
      }
      case kEnd: {
        const std::uint8_t failed = in.U8();
        if (failed > 1) throw EWireError("El final de una respuesta no indica ni éxito ni fallo.");
        const std::int32_t code = in.I32();
        std::string message = ReadText(in, limits.MaxName);
        result.RowsAffected = in.I64();
        in.ExpectMessageEnd();
        // Thrown only once the whole message has been read. Rows gathered in the result are lost
        // with it, but a sink has already received its rows and must discard them itself.
        if (failed == 1) throw ERequestError(code, message);
        return result;
      }
      default:
        // Sections carry no length, so an unknown one cannot be skipped to reach the next.
        throw EWireError("Una respuesta trae una sección desconocida.");
    }
  }
}

}  // namespace platform
