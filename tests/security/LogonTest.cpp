// The logon check: every outcome of a user name and password against the template store, the
// bootstrap of an empty template and who may read and write the whole template.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/Logon.h"
#include "platform/security/SecurityTemplate.h"
#include "security/MemoryTemplateStore.h"
#include "security/SecurityTestSupport.h"

namespace {

using platform::CheckLogon;
using platform::LogonOutcome;
using platform::LogonResult;

// Each value is a state that Prepare gives the store before the logon. Unreachable and Corrupt
// differ in how the read fails, but both are expected to end as TemplateUnreachable.
enum class Store { Sample, NoRow, EmptyData, NoUsers, Unreachable, Corrupt };

struct LogonCase {
  const char* Label;
  Store State;
  const char* User;
  const char* Password;
  // Outcome and Accepted are checked apart because the outcome alone does not decide:
  // NoTemplateRow goes with acceptance for the supervisor with the empty password and with refusal
  // for "pedro".
  LogonOutcome Outcome;
  bool Accepted;
  // A match is answered in the stored spelling ("BEGOÑA" gives "Begoña"), while an unknown name
  // comes back as typed.
  const char* UserName;  // as answered
  bool Administrator;
  // For an administrator the list stays empty, since the Administrator flag stands in for single
  // rights.
  platform::RightList Rights;
  // True for an administrator and for a holder of right 3. Begoña gets 3 from the group
  // "Seguridad"; pedro has only 1 and 2.
  bool WholeTemplate;
};

void Prepare(test::MemoryTemplateStore& store, Store state) {
  switch (state) {
    case Store::Sample:
      store.SetRow(test::SampleTemplateBlob());
      break;
    case Store::NoRow:
      store.RemoveRow();
      break;
    case Store::EmptyData:
      // The row exists here, so the outcome is EmptyTemplate and not the NoTemplateRow of a
      // removed row.
      store.SetRow("");
      break;
    case Store::NoUsers:
      // A valid blob with one group and no user. It must count as empty too, or nobody could log
      // on to add the first user.
      store.SetRow(platform::SerializeTemplate({{{"g", {1}}}, {}}));
      break;
    case Store::Unreachable:
      store.SetUnreachable();
      break;
    case Store::Corrupt:
      // Twenty bytes end inside the first group: 4 of signature, 2 of version, 2 of group count, 1
      // of name length, 9 for "Seguridad" and 2 for the number of rights. The right itself is
      // missing, so parsing fails.
      store.SetRow(test::SampleTemplateBlob().substr(0, 20));
      break;
  }
}

TEST(Logon, AnswersEveryOutcome) {
  // Begoña's expected rights are her own {2, 40} joined with {3} and {5, 9, 17} from her two
  // groups, in ascending order.
  const LogonCase cases[] = {
      {"user with group rights",
       Store::Sample,
       "BEGOÑA",
       "contraseña",
       LogonOutcome::Success,
       true,
       "Begoña",
       false,
       {2, 3, 5, 9, 17, 40},
       true},
      {"user without the editor's right",
       Store::Sample,
       "Pedro",
       "",
       LogonOutcome::Success,
       true,
       "pedro",
       false,
       {1, 2},
       false},
      {"administrator",
       Store::Sample,
       "supervisor",
       "clave maestra",
       LogonOutcome::Success,
       true,
       "Supervisor",
       true,
       {},
       true},
      {"wrong password",
       Store::Sample,
       "Begoña",
       "contrasena",
       LogonOutcome::WrongPassword,
       false,
       "Begoña",
       false,
       {},
       false},
      {"administrator with empty password in a real template",
       Store::Sample,
       "Supervisor",
       "",
       LogonOutcome::WrongPassword,
       false,
       "Supervisor",
       false,
       {},
       false},
      {"unknown user",
       Store::Sample,
       "Nadie",
       "x",
       LogonOutcome::UnknownUser,
       false,
       "Nadie",
       false,
       {},
       false},
      {"no row: bootstrap",
       Store::NoRow,
       "SUPERVISOR",
       "",
       LogonOutcome::NoTemplateRow,
       true,
       "Supervisor",
       true,
       {},
       true},
      {"no row: bootstrap needs the empty password",
       Store::NoRow,
       "Supervisor",
       "x",
       LogonOutcome::NoTemplateRow,
       false,
       "Supervisor",
       false,
       {},
       false},
      {"no row: other user",
       Store::NoRow,
       "pedro",
       "",
       LogonOutcome::NoTemplateRow,
       false,
       "pedro",
       false,
       {},
       false},
      {"empty Data: bootstrap",
       Store::EmptyData,
       "Supervisor",
       "",
       LogonOutcome::EmptyTemplate,
       true,
       "Supervisor",
       true,
       {},
       true},
      {"empty Data: other user",
       Store::EmptyData,
       "pedro",
       "",
       LogonOutcome::EmptyTemplate,
       false,
       "pedro",
       false,
       {},
       false},
      {"template without users",
       Store::NoUsers,
       "Supervisor",
       "",
       LogonOutcome::EmptyTemplate,
       true,
       "Supervisor",
       true,
       {},
       true},
      {"unreachable",
       Store::Unreachable,
       "Supervisor",
       "",
       LogonOutcome::TemplateUnreachable,
       false,
       "Supervisor",
       false,
       {},
       false},
      {"corrupt template",
       Store::Corrupt,
       "Supervisor",
       "",
       LogonOutcome::TemplateUnreachable,
       false,
       "Supervisor",
       false,
       {},
       false},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // A new store for each case keeps one state from reaching the next.
    test::MemoryTemplateStore store;
    Prepare(store, c.State);
    const LogonResult r = CheckLogon(store, c.User, c.Password);
    EXPECT_EQ(r.Outcome, c.Outcome);
    EXPECT_EQ(r.Accepted, c.Accepted);
    EXPECT_EQ(r.UserName, c.UserName);
    EXPECT_EQ(r.Administrator, c.Administrator);
    EXPECT_EQ(r.Rights, c.Rights);
    EXPECT_EQ(platform::MayAccessWholeTemplate(r), c.WholeTemplate);
    // Detail carries the cause of a failed read or parse, so it must be filled for exactly these
    // two states and empty for the others.
    EXPECT_EQ(r.Detail.empty(), c.State != Store::Unreachable && c.State != Store::Corrupt);
  }
}

TEST(Logon, RightsFollowTheUser) {
  test::MemoryTemplateStore store;
  store.SetRow(test::SampleTemplateBlob());
  const LogonResult pedro = CheckLogon(store, "pedro", "");
  EXPECT_TRUE(platform::HasRight(pedro, 2));
  EXPECT_FALSE(platform::HasRight(pedro, 3));
  const LogonResult admin = CheckLogon(store, "Supervisor", "clave maestra");
  // No list in the sample holds 42, so only the administrator flag can grant it.
  EXPECT_TRUE(platform::HasRight(admin, 42));
  // pedro does own right 2, but a refused logon must not carry the rights of the user it names.
  const LogonResult refused = CheckLogon(store, "pedro", "x");
  EXPECT_FALSE(platform::HasRight(refused, 2));
}

TEST(Logon, MessagesOfTheOutcomes) {
  EXPECT_EQ(platform::LogonMessage(LogonOutcome::NoTemplateRow),
            "Advertencia: El modelo de Seguridad está vacio. Este será automaticamente generado "
            "con un unico usuario - \"Supervisor\" y contraseña vacia.");
  EXPECT_EQ(platform::LogonMessage(LogonOutcome::Success),
            "Satisfactoriamente Identificado ante el Sistema.");
}

}  // namespace
