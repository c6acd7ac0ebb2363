/*
 * Stores both codes in thread-local variables that start at 0; reading leaves them unchanged, so a
 * code stays until overwritten.
 */
#include "engine/base/OsError.h"

namespace engine {

namespace {
thread_local int os_error = 0;
thread_local int socket_error = 0;
}  // namespace

int GetOSError() {
  return os_error;
}
void SetOSError(int code) {
  os_error = code;
}
int GetSocketError() {
  return socket_error;
}
void SetSocketError(int code) {
  socket_error = code;
}

}  // namespace engine
