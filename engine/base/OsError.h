// The last operating-system and socket error codes of the calling thread.
//
// The OS layer records errno here after every failing call, as the engine's error routine
// takes both codes into the context of the error it raises. Each thread keeps its own pair.
#pragma once

namespace engine {

// The calling thread's last operating-system error (an errno value, 0 when none).
int GetOSError();
void SetOSError(int code);

// The calling thread's last socket error (an errno value of the remote client, 0 when none).
int GetSocketError();
void SetSocketError(int code);

}  // namespace engine
