#pragma once

namespace platform::net {

// Sets the process's heap for serving requests: a request of either program frees and takes
// again megabytes (a 10k-row result, its frames, the rows it fills), and the C library's default
// gives the top of the heap back to the system as soon as 128 KB lie free there; the next request
// then faults every page in anew (a thousand page faults for a 10k-row result, three times its
// time). Whether that happened depended on what the process had freed before, so the same request
// ran 2 or 6 ms by history alone. Up to 64 MiB freed at the top now stay in the process, and
// blocks up to 32 MiB come from the heap. Called once at the start of a program, before its
// threads.
void KeepHeapForRequests();

}  // namespace platform::net
