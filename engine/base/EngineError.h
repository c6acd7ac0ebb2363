// Engine errors: the codes, their symbolic names and message texts, the error context and the
// routine through which every failure of the engine is raised.
//
// A failing routine calls RaiseEngineError with a code and up to seven context texts. The
// context (with the thread's last OS and socket error codes) is stored, and the exception
// EQUENTOEngineError is built from it and thrown. The context is kept per thread, so an
// exception is always built from the context of its own error, and a thread that reads the
// context after catching its own error sees that error, whatever other threads raise meanwhile.
//
// Layers that report a status instead of raising return the negated code (-11013).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/base/DatabaseError.h"

namespace engine {

inline constexpr std::uint16_t QUENTO_NONE = 0;
inline constexpr std::uint16_t QUENTO_BOF = 8705;
inline constexpr std::uint16_t QUENTO_EOF = 8706;
inline constexpr std::uint16_t QUENTO_KEYORRECDELETED = 8708;
inline constexpr std::uint16_t QUENTO_NOCURRREC = 8709;
inline constexpr std::uint16_t QUENTO_RECNOTFOUND = 8710;
inline constexpr std::uint16_t QUENTO_ENDOFBLOB = 8711;
inline constexpr std::uint16_t QUENTO_HEADERCORRUPT = 8961;
inline constexpr std::uint16_t QUENTO_FILECORRUPT = 8962;
inline constexpr std::uint16_t QUENTO_MEMOCORRUPT = 8963;
inline constexpr std::uint16_t QUENTO_INDEXCORRUPT = 8965;
inline constexpr std::uint16_t QUENTO_READERR = 9217;
inline constexpr std::uint16_t QUENTO_WRITEERR = 9218;
inline constexpr std::uint16_t QUENTO_FILEDELETEFAIL = 9220;
inline constexpr std::uint16_t QUENTO_FILENOACCESS = 9221;
inline constexpr std::uint16_t QUENTO_RECTOOBIG = 9477;
inline constexpr std::uint16_t QUENTO_TABLEFULL = 9479;
inline constexpr std::uint16_t QUENTO_INTERNALLIMIT = 9482;
inline constexpr std::uint16_t QUENTO_INDEXLIMIT = 9487;
inline constexpr std::uint16_t QUENTO_FLDLIMIT = 9492;
inline constexpr std::uint16_t QUENTO_OPENBLOBLIMIT = 9494;
inline constexpr std::uint16_t QUENTO_BLOBLIMIT = 9498;
inline constexpr std::uint16_t QUENTO_KEYVIOL = 9729;
inline constexpr std::uint16_t QUENTO_MINVALERR = 9730;
inline constexpr std::uint16_t QUENTO_MAXVALERR = 9731;
inline constexpr std::uint16_t QUENTO_REQDERR = 9732;
inline constexpr std::uint16_t QUENTO_OUTOFRANGE = 9985;
inline constexpr std::uint16_t QUENTO_PRIMARYKEYREDEFINE = 9993;
inline constexpr std::uint16_t QUENTO_INVALIDBLOBOFFSET = 9998;
inline constexpr std::uint16_t QUENTO_INVALIDFLDTYPE = 10000;
inline constexpr std::uint16_t QUENTO_INVALIDVCHKSTRUCT = 10006;
inline constexpr std::uint16_t QUENTO_INDEXNAMEREQUIRED = 10010;
inline constexpr std::uint16_t QUENTO_INVALIDPASSWORD = 10015;
inline constexpr std::uint16_t QUENTO_INVALIDINDEXNAME = 10022;
inline constexpr std::uint16_t QUENTO_INVALIDIDXDESC = 10023;
inline constexpr std::uint16_t QUENTO_INVALIDKEY = 10026;
inline constexpr std::uint16_t QUENTO_INDEXEXISTS = 10027;
inline constexpr std::uint16_t QUENTO_INVALIDBLOBLEN = 10029;
inline constexpr std::uint16_t QUENTO_INVALIDBLOBHANDLE = 10030;
inline constexpr std::uint16_t QUENTO_TABLEOPEN = 10031;
inline constexpr std::uint16_t QUENTO_INVALIDFIELDNAME = 10038;
inline constexpr std::uint16_t QUENTO_NOSUCHFILTER = 10050;
inline constexpr std::uint16_t QUENTO_INVALIDFILTER = 10051;
inline constexpr std::uint16_t QUENTO_INVALIDINDEXDELETE = 10055;
inline constexpr std::uint16_t QUENTO_LOCKED = 10241;
inline constexpr std::uint16_t QUENTO_UNLOCKFAILED = 10242;
inline constexpr std::uint16_t QUENTO_LOCKTIMEOUT = 10249;
inline constexpr std::uint16_t QUENTO_NEEDEXCLACCESS = 10253;
inline constexpr std::uint16_t QUENTO_RECLOCKFAILED = 10258;
inline constexpr std::uint16_t QUENTO_NOTSUFFTABLERIGHTS = 10498;
inline constexpr std::uint16_t QUENTO_NOTABLOB = 10753;
inline constexpr std::uint16_t QUENTO_NOTINITIALIZED = 10758;
inline constexpr std::uint16_t QUENTO_OSENOENT = 11010;
inline constexpr std::uint16_t QUENTO_OSEMFILE = 11012;
inline constexpr std::uint16_t QUENTO_OSEACCES = 11013;
inline constexpr std::uint16_t QUENTO_OSEBADF = 11014;
inline constexpr std::uint16_t QUENTO_OSENOMEM = 11016;
inline constexpr std::uint16_t QUENTO_OSEINVMEM = 11017;
inline constexpr std::uint16_t QUENTO_OSENODEV = 11023;
inline constexpr std::uint16_t QUENTO_OSENOTSAM = 11025;
inline constexpr std::uint16_t QUENTO_OSUNKNOWN = 11047;
inline constexpr std::uint16_t QUENTO_REMOTECOMMLOST = 11276;
inline constexpr std::uint16_t QUENTO_REMOTEUNKNOWN = 11279;
inline constexpr std::uint16_t QUENTO_REMOTECONNECT = 11280;
inline constexpr std::uint16_t QUENTO_REMOTENOLOGIN = 11281;
inline constexpr std::uint16_t QUENTO_REMOTEMAXCONNECT = 11282;
inline constexpr std::uint16_t QUENTO_REMOTEADDRESSBLOCK = 11283;
inline constexpr std::uint16_t QUENTO_REMOTECALLBACK = 11284;
inline constexpr std::uint16_t QUENTO_REMOTECALLBACKERR = 11285;
inline constexpr std::uint16_t QUENTO_REMOTEVERSION = 11286;
inline constexpr std::uint16_t QUENTO_REMOTEINVLOGIN = 11287;
inline constexpr std::uint16_t QUENTO_REMOTENOTAUTH = 11288;
inline constexpr std::uint16_t QUENTO_REMOTENOTADMIN = 11289;
inline constexpr std::uint16_t QUENTO_REMOTEINVUSER = 11290;
inline constexpr std::uint16_t QUENTO_REMOTENOUSER = 11291;
inline constexpr std::uint16_t QUENTO_REMOTEDUPUSER = 11292;
inline constexpr std::uint16_t QUENTO_REMOTEINVDB = 11293;
inline constexpr std::uint16_t QUENTO_REMOTENODB = 11294;
inline constexpr std::uint16_t QUENTO_REMOTEDUPDB = 11295;
inline constexpr std::uint16_t QUENTO_REMOTEINVDBUSER = 11296;
inline constexpr std::uint16_t QUENTO_REMOTENODBUSER = 11297;
inline constexpr std::uint16_t QUENTO_REMOTEDUPDBUSER = 11298;
inline constexpr std::uint16_t QUENTO_REMOTEINVREQUEST = 11299;
inline constexpr std::uint16_t QUENTO_IMPORTERROR = 11300;
inline constexpr std::uint16_t QUENTO_EXPORTERROR = 11301;
inline constexpr std::uint16_t QUENTO_SQLPARSE = 11949;
inline constexpr std::uint16_t QUENTO_OLDVERSION = 12035;
inline constexpr std::uint16_t QUENTO_SEARCHCOLREQD = 12292;
inline constexpr std::uint16_t QUENTO_TABLEEXISTS = 13060;
inline constexpr std::uint16_t QUENTO_COMPRESS = 15001;
inline constexpr std::uint16_t QUENTO_UNCOMPRESS = 15002;
inline constexpr std::uint16_t QUENTO_CANNOTLOADLDDRV = 15878;

// Context items addressed by number in GetErrorContext.
enum ErrorContextItem : int {
  ecServer = 0,
  ecUser = 1,
  ecDatabase = 2,
  ecTable = 3,
  ecField = 4,
  ecIndex = 5,
  ecExtra = 6,
  ecOSErrorCode = 7,
  ecSocketErrorCode = 8,
};

// The error section: serialises raising an error from clearing the context until the exception
// is built. Re-entrant.
void EnterErrorSection();
void LeaveErrorSection();

// Stores all ten items of the calling thread's error context; each text is cut at 255 bytes.
void SetErrorContext(std::uint16_t code, int os_error, int socket_error, std::string_view server,
                     std::string_view user, std::string_view database, std::string_view table,
                     std::string_view field, std::string_view index, std::string_view extra);
// Zeroes the codes and empties the texts of the calling thread's error context.
void ClearErrorContext();
// Item 0-6: the text; 7 and 8: the code in decimal; any other item: empty.
std::string GetErrorContext(int item);
// The message of a code with the current context substituted, at most 254 bytes; codes that
// are not in the table (0 and 11284 included) give "An unknown error occurred".
std::string GetErrorMessage(std::uint16_t code);
// The code of the calling thread's last raised error, 0 when none.
std::uint16_t GetLastErrorCode();
// The symbolic name of a code ("QUENTO_KEYVIOL"), or empty for a code without a name.
std::string GetErrorName(std::uint16_t code);

// Stores the context and throws EQUENTOEngineError for the code. Items that do not apply are
// passed empty.
[[noreturn]] void RaiseEngineError(std::uint16_t code, std::string_view server = {},
                                   std::string_view user = {}, std::string_view database = {},
                                   std::string_view table = {}, std::string_view field = {},
                                   std::string_view index = {}, std::string_view extra = {});

// The shorthand most callers need: an error that names a table (and optionally more).
[[noreturn]] inline void RaiseTableError(std::uint16_t code, std::string_view table,
                                         std::string_view field = {}, std::string_view index = {},
                                         std::string_view extra = {}) {
  RaiseEngineError(code, {}, {}, {}, table, field, index, extra);
}

// Builds and throws the exception from the calling thread's current error context.
[[noreturn]] void RaiseEngineException(std::uint16_t code);

// The engine's exception. The context texts are the engine's own bytes (Windows-1252); the
// message (what()) is UTF-8: "QUENTO Engine Error # " + code + " " + message text.
class EQUENTOEngineError : public EDatabaseError {
 public:
  // Reads the message and the nine context items of the calling thread's error context.
  explicit EQUENTOEngineError(std::uint16_t code);

  std::int32_t ErrorCode = 0;
  std::int32_t OSErrorCode = 0;
  std::int32_t SocketErrorCode = 0;
  std::string ServerName;
  std::string UserName;
  std::string DatabaseName;
  std::string TableName;
  std::string FieldName;
  std::string IndexName;
  std::string ExtraText;
};

// The engine code of an exception: the stored code of an EQUENTOEngineError, else 11047.
std::uint16_t GetEngineErrorCode(const std::exception& error);
std::uint16_t GetEngineErrorCode(std::exception_ptr error);

}  // namespace engine
