// An installation's database settings (entidades.DatabaseConnnect): only an explicit
// "ForceBufferFlush" that says no makes its commits not durable.
#include <gtest/gtest.h>

#include "server/ui/Installations.h"

namespace servertest {
namespace {

TEST(InstallationsTest, OnlyForceBufferFlushSayingNoTurnsDurableCommitsOff) {
  const struct {
    const char* Connect;
    bool Durable;
  } cases[] = {
      {"", true},
      {"ForceBufferFlush=False", false},
      {" forcebufferflush = no ; Other=1", false},
      {"Other=1;ForceBufferFlush=0", false},
      {"ForceBufferFlush=True", true},
      {"ForceBufferFlush=False;ForceBufferFlush=Yes", true},
      {"Other=False", true},
      {"ForceBufferFlush", true},
      {"ForceBufferFlush=", true},
  };
  for (const auto& t : cases)
    EXPECT_EQ(server::DurableCommitsOf(t.Connect), t.Durable) << t.Connect;
}

}  // namespace
}  // namespace servertest
