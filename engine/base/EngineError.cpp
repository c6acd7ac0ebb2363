/*
 * Turns an error code and its context texts into a thrown exception with a readable message.
 * RaiseEngineError fills a per-thread context, then RaiseEngineException constructs
 * EQUENTOEngineError, whose constructor reads that context back through GetErrorMessage and
 * GetErrorContext; the context must therefore be stored before the exception is built. One table
 * supplies both the symbolic names and the message templates. A process-wide recursive mutex is
 * held while RaiseEngineError works, and the context remains readable in the same thread after the
 * exception has been caught.
 */
#include "engine/base/EngineError.h"

#include <array>
#include <mutex>
#include <string>

#include "engine/base/Charset.h"
#include "engine/base/OsError.h"

namespace engine {

namespace {

// The strings are literals that live as long as the program, so rows own nothing. Each character
// of items is one ErrorContextItem value, which limits a template to item numbers of a single
// digit.
struct ErrorEntry {
  std::uint16_t code;
  const char* name;
  const char* message;
  const char* items;  // the numbers of the context items that fill each "%s", in order
};

// The digits follow the wording, not the enum: QUENTO_KEYVIOL names the index before the table, so
// its items are "53", ecIndex then ecTable. A new row needs one digit for each %s, in the order of
// the text. Renumbering ErrorContextItem would put the wrong texts into these messages.
const ErrorEntry kErrors[] = {
    {QUENTO_NONE, "QUENTO_NONE", "An unknown error occurred", ""},
    {QUENTO_BOF, "QUENTO_BOF", "Beginning of table '%s' unexpectedly encountered", "3"},
    {QUENTO_EOF, "QUENTO_EOF", "End of table '%s' unexpectedly encountered", "3"},
    {QUENTO_KEYORRECDELETED, "QUENTO_KEYORRECDELETED",
     "Record has been changed or deleted by another user, session, or table cursor in the table "
     "'%s'",
     "3"},
    {QUENTO_NOCURRREC, "QUENTO_NOCURRREC", "No current record in the table '%s'", "3"},
    {QUENTO_RECNOTFOUND, "QUENTO_RECNOTFOUND", "Record not found in the table '%s'", "3"},
    {QUENTO_ENDOFBLOB, "QUENTO_ENDOFBLOB", "End of blob data in the table '%s' reached prematurely",
     "3"},
    {QUENTO_HEADERCORRUPT, "QUENTO_HEADERCORRUPT", "Header information corrupt in the table '%s'",
     "3"},
    {QUENTO_FILECORRUPT, "QUENTO_FILECORRUPT", "Data record buffers corrupt in the table '%s'",
     "3"},
    {QUENTO_MEMOCORRUPT, "QUENTO_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", "3"},
    {QUENTO_INDEXCORRUPT, "QUENTO_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'",
     "3"},
    {QUENTO_READERR, "QUENTO_READERR", "Error reading from the table '%s'", "3"},
    {QUENTO_WRITEERR, "QUENTO_WRITEERR", "Error writing to the table '%s'", "3"},
    {QUENTO_FILEDELETEFAIL, "QUENTO_FILEDELETEFAIL", "Cannot delete the table '%s'", "3"},
    {QUENTO_FILENOACCESS, "QUENTO_FILENOACCESS",
     "Error accessing header information for the table '%s'", "3"},
    {QUENTO_RECTOOBIG, "QUENTO_RECTOOBIG", "Maximum record size exceeded in the table '%s'", "3"},
    {QUENTO_TABLEFULL, "QUENTO_TABLEFULL",
     "The table '%s' is full and cannot contain any more data", "3"},
    {QUENTO_INTERNALLIMIT, "QUENTO_INTERNALLIMIT", "Too many filters defined for the table '%s'",
     "3"},
    {QUENTO_INDEXLIMIT, "QUENTO_INDEXLIMIT",
     "Maximum or minimum limits on number of indexes or fields in an index exceeded in the table "
     "'%s'",
     "3"},
    {QUENTO_FLDLIMIT, "QUENTO_FLDLIMIT",
     "Maximum or minimum limits on number of fields, auto-increment field value, or field size "
     "exceeded in the table '%s'",
     "3"},
    {QUENTO_OPENBLOBLIMIT, "QUENTO_OPENBLOBLIMIT", "Too many blobs opened in the table '%s'", "3"},
    {QUENTO_BLOBLIMIT, "QUENTO_BLOBLIMIT",
     "Too many blob fields or invalid blob block size specified for the table '%s'", "3"},
    {QUENTO_KEYVIOL, "QUENTO_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'",
     "53"},
    {QUENTO_MINVALERR, "QUENTO_MINVALERR",
     "The value for the field '%s' in the table '%s' is below the minimum allowable value", "43"},
    {QUENTO_MAXVALERR, "QUENTO_MAXVALERR",
     "The value for the field '%s' in the table '%s' is above the maximum allowable value", "43"},
    {QUENTO_REQDERR, "QUENTO_REQDERR",
     "A value must be provided for the field '%s' in the table '%s'", "43"},
    {QUENTO_OUTOFRANGE, "QUENTO_OUTOFRANGE",
     "Invalid field number or name '%s' specified for the table '%s'", "43"},
    {QUENTO_PRIMARYKEYREDEFINE, "QUENTO_PRIMARYKEYREDEFINE",
     "A primary index is already defined for the table '%s' and cannot be added again", "3"},
    {QUENTO_INVALIDBLOBOFFSET, "QUENTO_INVALIDBLOBOFFSET",
     "Invalid blob offset into the table '%s' specified", "3"},
    {QUENTO_INVALIDFLDTYPE, "QUENTO_INVALIDFLDTYPE",
     "Invalid field definition specified for the field '%s' in the table '%s'", "43"},
    {QUENTO_INVALIDVCHKSTRUCT, "QUENTO_INVALIDVCHKSTRUCT",
     "Invalid default, min or max validity check, or expression specified for the field '%s' in "
     "the table '%s'",
     "43"},
    {QUENTO_INDEXNAMEREQUIRED, "QUENTO_INDEXNAMEREQUIRED",
     "The secondary index name is missing or not specified for the table '%s'", "3"},
    {QUENTO_INVALIDPASSWORD, "QUENTO_INVALIDPASSWORD",
     "Password provided for the table '%s' is invalid", "3"},
    {QUENTO_INVALIDINDEXNAME, "QUENTO_INVALIDINDEXNAME",
     "Invalid secondary index name '%s' specified for the table '%s'", "53"},
    {QUENTO_INVALIDIDXDESC, "QUENTO_INVALIDIDXDESC",
     "Invalid field number '%s' specified in the index '%s' for the table '%s'", "453"},
    {QUENTO_INVALIDKEY, "QUENTO_INVALIDKEY",
     "Invalid key size specified in the index '%s' for the table '%s'", "53"},
    {QUENTO_INDEXEXISTS, "QUENTO_INDEXEXISTS",
     "The secondary index '%s' already exists for the table '%s'", "53"},
    {QUENTO_INVALIDBLOBLEN, "QUENTO_INVALIDBLOBLEN", "Invalid blob length in the table '%s'", "3"},
    {QUENTO_INVALIDBLOBHANDLE, "QUENTO_INVALIDBLOBHANDLE",
     "Invalid blob handle for the table '%s' specified", "3"},
    {QUENTO_TABLEOPEN, "QUENTO_TABLEOPEN", "The table '%s' is already in use", "3"},
    {QUENTO_INVALIDFIELDNAME, "QUENTO_INVALIDFIELDNAME",
     "Invalid or duplicate field name '%s' specified for the table '%s'", "43"},
    {QUENTO_NOSUCHFILTER, "QUENTO_NOSUCHFILTER",
     "Invalid filter handle specified for the table '%s'", "3"},
    {QUENTO_INVALIDFILTER, "QUENTO_INVALIDFILTER", "Filter error for the table '%s' - %s", "36"},
    {QUENTO_INVALIDINDEXDELETE, "QUENTO_INVALIDINDEXDELETE",
     "The primary index cannot be removed from the table '%s'", "3"},
    {QUENTO_LOCKED, "QUENTO_LOCKED", "The table '%s' is already locked by another user", "3"},
    {QUENTO_UNLOCKFAILED, "QUENTO_UNLOCKFAILED", "Cannot unlock table or record in the table '%s'",
     "3"},
    {QUENTO_LOCKTIMEOUT, "QUENTO_LOCKTIMEOUT", "General lock failure with the table '%s'", "3"},
    {QUENTO_NEEDEXCLACCESS, "QUENTO_NEEDEXCLACCESS", "The table '%s' must be opened exclusively",
     "3"},
    {QUENTO_RECLOCKFAILED, "QUENTO_RECLOCKFAILED",
     "Record in the table '%s' is in use by another user", "3"},
    {QUENTO_NOTSUFFTABLERIGHTS, "QUENTO_NOTSUFFTABLERIGHTS",
     "Insufficient rights to the table '%s', a password is required", "3"},
    {QUENTO_NOTABLOB, "QUENTO_NOTABLOB", "Invalid blob field '%s' specified for the table '%s'",
     "43"},
    {QUENTO_NOTINITIALIZED, "QUENTO_NOTINITIALIZED", "The database engine is not initialized", ""},
    {QUENTO_OSENOENT, "QUENTO_OSENOENT", "Table '%s' does not exist", "3"},
    {QUENTO_OSEMFILE, "QUENTO_OSEMFILE",
     "Too many operating system files open while attempting to open the table '%s'", "3"},
    {QUENTO_OSEACCES, "QUENTO_OSEACCES", "Access denied to table '%s'", "3"},
    {QUENTO_OSEBADF, "QUENTO_OSEBADF", "Invalid operating system file handle for the table '%s'",
     "3"},
    {QUENTO_OSENOMEM, "QUENTO_OSENOMEM",
     "There is insufficient operating system memory available for the current operation", ""},
    {QUENTO_OSEINVMEM, "QUENTO_OSEINVMEM", "Invalid length for the in-memory table '%s'", "3"},
    {QUENTO_OSENODEV, "QUENTO_OSENODEV",
     "Access denied to logical operating system device for the table '%s'", "3"},
    {QUENTO_OSENOTSAM, "QUENTO_OSENOTSAM", "The table '%s' has been moved", "3"},
    {QUENTO_OSUNKNOWN, "QUENTO_OSUNKNOWN",
     "An unknown operating system error %s occurred with the table '%s'", "73"},
    {QUENTO_REMOTECOMMLOST, "QUENTO_REMOTECOMMLOST",
     "The connection to the database server at '%s' has been lost", "0"},
    {QUENTO_REMOTEUNKNOWN, "QUENTO_REMOTEUNKNOWN",
     "An unknown error ('%s') occurred with the connection to the database server at '%s', please "
     "check the server log",
     "60"},
    {QUENTO_REMOTECONNECT, "QUENTO_REMOTECONNECT",
     "A connection to the database server at '%s' cannot be established", "0"},
    {QUENTO_REMOTENOLOGIN, "QUENTO_REMOTENOLOGIN",
     "A connection to the database server at '%s' cannot be established, the server is not "
     "accepting new logins",
     "0"},
    {QUENTO_REMOTEMAXCONNECT, "QUENTO_REMOTEMAXCONNECT",
     "A connection to the database server at '%s' cannot be established, the maximum number of "
     "connections has been reached",
     "0"},
    {QUENTO_REMOTEADDRESSBLOCK, "QUENTO_REMOTEADDRESSBLOCK",
     "A connection to the database server at '%s' cannot be established, the client address is "
     "blocked",
     "0"},
    {QUENTO_REMOTECALLBACK, "QUENTO_REMOTECALLBACK", "An unknown error occurred", ""},
    {QUENTO_REMOTECALLBACKERR, "QUENTO_REMOTECALLBACKERR",
     "A server callback error occurred for the database server at '%s'", "0"},
    {QUENTO_REMOTEVERSION, "QUENTO_REMOTEVERSION",
     "A call to the database server at '%s' failed, the client engine version does not match the "
     "server",
     "0"},
    {QUENTO_REMOTEINVLOGIN, "QUENTO_REMOTEINVLOGIN",
     "A connection to the database server at '%s' cannot be established, the login information "
     "provided is invalid",
     "0"},
    {QUENTO_REMOTENOTAUTH, "QUENTO_REMOTENOTAUTH",
     "The user '%s' is not authorized to perform this operation with the database '%s' on the "
     "database server at '%s'",
     "120"},
    {QUENTO_REMOTENOTADMIN, "QUENTO_REMOTENOTADMIN",
     "The user '%s' is not authorized to perform administration functions on the database server "
     "at '%s'",
     "10"},
    {QUENTO_REMOTEINVUSER, "QUENTO_REMOTEINVUSER", "The user name is either invalid or blank", ""},
    {QUENTO_REMOTENOUSER, "QUENTO_REMOTENOUSER",
     "The user '%s' does not exist on the database server at '%s'", "10"},
    {QUENTO_REMOTEDUPUSER, "QUENTO_REMOTEDUPUSER",
     "The user '%s' already exists on the database server at '%s'", "10"},
    {QUENTO_REMOTEINVDB, "QUENTO_REMOTEINVDB",
     "The database name or directory is either invalid or blank", ""},
    {QUENTO_REMOTENODB, "QUENTO_REMOTENODB",
     "The database '%s' does not exist on the database server at '%s'", "20"},
    {QUENTO_REMOTEDUPDB, "QUENTO_REMOTEDUPDB",
     "The database '%s' already exists on the database server at '%s'", "20"},
    {QUENTO_REMOTEINVDBUSER, "QUENTO_REMOTEINVDBUSER",
     "The database user name is either invalid or blank", ""},
    {QUENTO_REMOTENODBUSER, "QUENTO_REMOTENODBUSER",
     "The database user '%s' does not exist for the database '%s' on the database server at '%s'",
     "120"},
    {QUENTO_REMOTEDUPDBUSER, "QUENTO_REMOTEDUPDBUSER",
     "The database user '%s' already exists for the database '%s' on the database server at '%s'",
     "120"},
    {QUENTO_REMOTEINVREQUEST, "QUENTO_REMOTEINVREQUEST",
     "An invalid or unknown request was made to the database server at '%s'", "0"},
    {QUENTO_IMPORTERROR, "QUENTO_IMPORTERROR",
     "An error occurred during the import into the table '%s' - %s", "36"},
    {QUENTO_EXPORTERROR, "QUENTO_EXPORTERROR",
     "An error occurred during the export from the table '%s' - %s", "36"},
    {QUENTO_SQLPARSE, "QUENTO_SQLPARSE", "SQL error - %s", "6"},
    {QUENTO_OLDVERSION, "QUENTO_OLDVERSION", "The table '%s' is not the correct version", "3"},
    {QUENTO_SEARCHCOLREQD, "QUENTO_SEARCHCOLREQD",
     "Invalid field '%s' specified for the index '%s' in the table '%s'", "453"},
    {QUENTO_TABLEEXISTS, "QUENTO_TABLEEXISTS", "The table '%s' already exists", "3"},
    {QUENTO_COMPRESS, "QUENTO_COMPRESS", "Error compressing data", ""},
    {QUENTO_UNCOMPRESS, "QUENTO_UNCOMPRESS", "Error uncompressing data", ""},
    {QUENTO_CANNOTLOADLDDRV, "QUENTO_CANNOTLOADLDDRV",
     "The language driver for the table '%s' is not available or installed", "3"},
};

// Searches from the top, so rows may stand in any order and the first one with a matching code
// wins. Returns null for a code without a row, which GetErrorMessage and GetErrorName both test
// for.
const ErrorEntry* FindError(std::uint16_t code) {
  for (const auto& entry : kErrors)
    if (entry.code == code) return &entry;
  return nullptr;
}

constexpr std::size_t kMaxContextText = 255;
constexpr char kUnknownError[] = "An unknown error occurred";

// What one raise leaves behind for the exception constructor and for later queries. The defaults
// stand for no error, and ClearErrorContext restores them.
struct ErrorContext {
  std::uint16_t code = 0;
  int os_error = 0;
  int socket_error = 0;
  std::array<std::string, 7> texts;
};

// Each thread has its own copy, which starts empty and lasts until that thread's next raise,
// SetErrorContext or ClearErrorContext.
thread_local ErrorContext context;

std::recursive_mutex& ErrorSection() {
  // Constructed on first use, with thread-safe initialisation, so an error raised while other
  // static objects are being set up still finds a working mutex. It is recursive because a caller
  // that has used EnterErrorSection may go on to RaiseEngineError or GetLastErrorCode, which lock
  // it again.
  static std::recursive_mutex section;
  return section;
}

// Makes an owned copy, so the caller's buffer need not outlive the call. substr clamps the length,
// so shorter and empty texts pass unchanged.
std::string Cut(std::string_view text, std::size_t length) {
  return std::string(text.substr(0, length));
}

}  // namespace

// The same thread must call LeaveErrorSection once for each entry; unlike with a lock_guard, an
// exception passing through the caller does not release the section.
void EnterErrorSection() {
  ErrorSection().lock();
}
void LeaveErrorSection() {
  ErrorSection().unlock();
}

void SetErrorContext(std::uint16_t code, int os_error, int socket_error, std::string_view server,
                     std::string_view user, std::string_view database, std::string_view table,
                     std::string_view field, std::string_view index, std::string_view extra) {
  context.code = code;
  context.os_error = os_error;
  context.socket_error = socket_error;
  // This order must match ErrorContextItem, because the position becomes the item number: table
  // stands fourth and lands at index 3, ecTable.
  const std::string_view texts[] = {server, user, database, table, field, index, extra};
  for (std::size_t i = 0; i < context.texts.size(); ++i)
    context.texts[i] = Cut(texts[i], kMaxContextText);
}

void ClearErrorContext() {
  context = ErrorContext{};
}

// Returns a copy, so the result stays valid when the context is cleared or overwritten. The
// engine's own error code is not an item; GetLastErrorCode gives it.
std::string GetErrorContext(int item) {
  if (item >= ecServer && item <= ecExtra) return context.texts[item];
  if (item == ecOSErrorCode) return std::to_string(context.os_error);
  if (item == ecSocketErrorCode) return std::to_string(context.socket_error);
  return {};
}

// Walks the template once, replacing each %s with the context item named by the next digit. With
// index ByName and table orders stored, QUENTO_KEYVIOL gives "Duplicate key found in the index
// 'ByName' of the table 'orders'". Asking for a code other than the last one raised combines its
// template with the texts of that last error.
std::string GetErrorMessage(std::uint16_t code) {
  const ErrorEntry* entry = FindError(code);
  // Code 11284 has a row so that GetErrorName can find it, but its message does not go through
  // substitution.
  if (entry == nullptr || code == QUENTO_REMOTECALLBACK) return kUnknownError;
  std::string result;
  const char* item = entry->items;
  for (const char* p = entry->message; *p != '\0'; ++p) {
    // Reading p[1] stays within the string because p[0] is not the terminator. Once the digits run
    // out, a further %s is copied as it stands.
    if (p[0] == '%' && p[1] == 's' && *item != '\0') {
      // The character '5' minus '0' gives 5, ecIndex. Inserted text is not scanned again, so a %s
      // inside a table name stays literal.
      result += GetErrorContext(*item++ - '0');
      ++p;
    } else {
      result += *p;
    }
  }
  // The smaller cut decides, leaving at most 254 bytes. A long table name can push the end of the
  // template out of the message.
  return Cut(Cut(result, kMaxContextText), kMaxContextText - 1);
}

std::uint16_t GetLastErrorCode() {
  // Waits while another thread is in the middle of raising; the value read is still the calling
  // thread's own.
  std::lock_guard lock(ErrorSection());
  return context.code;
}

std::string GetErrorName(std::uint16_t code) {
  const ErrorEntry* entry = FindError(code);
  return entry != nullptr ? entry->name : std::string();
}

void RaiseEngineError(std::uint16_t code, std::string_view server, std::string_view user,
                      std::string_view database, std::string_view table, std::string_view field,
                      std::string_view index, std::string_view extra) {
  // Held until the throw below unwinds this frame; by then the exception has its own copies of the
  // context items.
  std::lock_guard lock(ErrorSection());
  ClearErrorContext();
  const int socket_error = GetSocketError();
  const int os_error = GetOSError();
  // The store must precede the raise, since only the code is passed on and the constructor takes
  // the rest from the context.
  SetErrorContext(code, os_error, socket_error, server, user, database, table, field, index, extra);
  RaiseEngineException(code);
}

// Leaves the context untouched, so it can raise with one that SetErrorContext prepared. If the
// code differs from the stored one, the exception carries the argument while GetLastErrorCode
// still gives the stored code.
void RaiseEngineException(std::uint16_t code) {
  throw EQUENTOEngineError(code);
}

// The message is cut before it is converted, so what() can exceed 254 bytes through the prefix and
// through characters that need several bytes in UTF-8. The text fields are copied unconverted.
// Both std::stoi calls parse what std::to_string made from an int, so format and range always fit.
// In a thread without a stored error, the system codes are zero and the texts empty.
EQUENTOEngineError::EQUENTOEngineError(std::uint16_t code)
    : EDatabaseError("QUENTO Engine Error # " + std::to_string(code) + " " +
                     Win1252ToUtf8(GetErrorMessage(code))),
      ErrorCode(code),
      OSErrorCode(std::stoi(GetErrorContext(ecOSErrorCode))),
      SocketErrorCode(std::stoi(GetErrorContext(ecSocketErrorCode))),
      ServerName(GetErrorContext(ecServer)),
      UserName(GetErrorContext(ecUser)),
      DatabaseName(GetErrorContext(ecDatabase)),
      TableName(GetErrorContext(ecTable)),
      FieldName(GetErrorContext(ecField)),
      IndexName(GetErrorContext(ecIndex)),
      ExtraText(GetErrorContext(ecExtra)) {}

std::uint16_t GetEngineErrorCode(const std::exception& error) {
  // The pointer form of dynamic_cast yields null for other types instead of throwing, so a plain
  // EDatabaseError also gives 11047. The constructor sets ErrorCode from a 16-bit value, so
  // narrowing it back restores that value.
  if (const auto* engine_error = dynamic_cast<const EQUENTOEngineError*>(&error))
    return static_cast<std::uint16_t>(engine_error->ErrorCode);
  return QUENTO_OSUNKNOWN;
}

std::uint16_t GetEngineErrorCode(std::exception_ptr error) {
  try {
    // Rethrowing gives access to the object behind the exception_ptr, which must not be null, as
    // std::rethrow_exception requires. Catching by reference then keeps the dynamic type for the
    // other overload.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return GetEngineErrorCode(e);
  } catch (...) {
    // Objects not derived from std::exception, such as a thrown int, end up here.
    return QUENTO_OSUNKNOWN;
  }
}

}  // namespace engine
