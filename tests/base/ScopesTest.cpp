// The scope objects' error rules (engine/base/Scopes.h): leaving normally, a failure of what
// the scope ends passes on; leaving by an error, that error wins and the later failure is
// dropped. A scope that lives inside a destructor run by an error is left normally.
#include "engine/base/Scopes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace engine {
namespace {

struct TWorkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct TEndError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What left a call: "" when nothing, else the error's text.
template <class F>
std::string Outcome(F work) {
  try {
    work();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Runs Body inside a destructor that runs while Outer's error leaves a scope, and gives what
// Body let out ("" when nothing) as the destructor saw it.
template <class F>
std::string InsideUnwinding(F body) {
  std::string seen = "not run";
  struct TDuring {
    F& Body;
    std::string& Seen;
    ~TDuring() { Seen = Outcome(Body); }
  };
  try {
    TDuring during{body, seen};
    throw TWorkError("outer");
  } catch (const TWorkError&) {
  }
  return seen;
}

TEST(ScopesTest, AnExitActionsFailurePassesOnOnlyWhenNoErrorLeavesTheScope) {
  int runs = 0;
  const auto failingEnd = [&runs] {
    ++runs;
    throw TEndError("end");
  };
  // Left normally: the action's failure is the caller's.
  EXPECT_EQ(Outcome([&] { TOnExit end(failingEnd); }), "end");
  // Left by an error: that error wins.
  EXPECT_EQ(Outcome([&] {
              TOnExit end(failingEnd);
              throw TWorkError("work");
            }),
            "work");
  // Left normally inside a destructor run by another error: still the action's failure.
  EXPECT_EQ(InsideUnwinding([&] { TOnExit end(failingEnd); }), "end");
  // Left by its own error there: its own error wins over the action's.
  EXPECT_EQ(InsideUnwinding([&] {
              TOnExit end(failingEnd);
              throw TWorkError("inner");
            }),
            "inner");
  EXPECT_EQ(runs, 4);
  // Dismissed, it runs nothing.
  EXPECT_EQ(Outcome([&] {
              TOnExit end(failingEnd);
              end.Dismiss();
            }),
            "");
  EXPECT_EQ(runs, 4);
}

TEST(ScopesTest, AnUndoRunsOnlyWhenTheWorkFailsAndItsFailureNeverHidesTheWorks) {
  struct TCase {
    const char* Name;
    bool WorkFails;
    bool UndoFails;
    bool InsideUnwinding;
    const char* Outcome;
    int Undos;
  };
  const TCase cases[] = {
      {"goes through", false, false, false, "", 0},
      {"goes through, undo would fail", false, true, false, "", 0},
      {"fails", true, false, false, "work", 1},
      {"fails, undo fails too", true, true, false, "work", 1},
      {"goes through in a destructor run by an error", false, true, true, "", 0},
      {"fails in a destructor run by an error", true, true, true, "work", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int scopeUndos = 0;
    int callUndos = 0;
    const auto undo = [&c](int& undos) {
      ++undos;
      if (c.UndoFails) throw TEndError("undo");
    };
    const auto work = [&c] {
      if (c.WorkFails) throw TWorkError("work");
      return 7;
    };
    const auto withScope = [&] {
      TUndoOnFailure put([&] { undo(scopeUndos); });
      work();
    };
    const auto withCall = [&] {
      EXPECT_EQ(RunUndoingOnFailure(work, [&] { undo(callUndos); }), 7);
    };
    EXPECT_EQ(c.InsideUnwinding ? InsideUnwinding(withScope) : Outcome(withScope), c.Outcome);
    EXPECT_EQ(c.InsideUnwinding ? InsideUnwinding(withCall) : Outcome(withCall), c.Outcome);
    EXPECT_EQ(scopeUndos, c.Undos);
    EXPECT_EQ(callUndos, c.Undos);
  }
}

}  // namespace
}  // namespace engine
