// Every allocation of the expression test program through operator new is counted, so that a
// test can show that some work allocates nothing.
#pragma once

namespace engine::test {

// The number of operator new calls of the program so far.
long long AllocationCount();

}  // namespace engine::test
