// The template blob: what is written reads back the same, every broken blob is refused with the
// fault named, and names are compared without regard to case.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/PasswordHash.h"
#include "platform/security/SecurityError.h"
#include "platform/security/SecurityTemplate.h"
#include "security/SecurityTestSupport.h"

namespace {

using platform::ESecurityError;
using platform::ParseTemplate;
using platform::SecurityTemplate;
using platform::SerializeTemplate;

// Turns the result of a parse into text that can be compared. Only ESecurityError is caught;
// another exception type escapes and fails the calling test.
std::string ParseError(const std::string& blob) {
  try {
    ParseTemplate(blob);
  } catch (const ESecurityError& e) {
    return e.what();
  }
  // Reached when nothing was thrown. It equals none of the expected messages, so a broken blob
  // that parses shows up as a mismatch.
  return "accepted";
}

TEST(PasswordHash, VerifiesOnlyTheHashedPassword) {
  const std::string hash = platform::HashPassword("contraseña");
  // rfind with start 0 can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash.find("contraseña"), std::string::npos);
  EXPECT_TRUE(platform::VerifyPassword(hash, "contraseña"));
  EXPECT_FALSE(platform::VerifyPassword(hash, "contrasena"));
  EXPECT_FALSE(platform::VerifyPassword(hash, ""));
  // A stored value that is not a hash matches nothing, not even the identical text.
  EXPECT_FALSE(platform::VerifyPassword("contraseña", "contraseña"));
  EXPECT_FALSE(platform::VerifyPassword("", ""));
  // Two hashes of one password differ by their salt.
  EXPECT_NE(platform::HashPassword("contraseña"), hash);
}

TEST(SecurityTemplate, RoundTripsAndFindsUsersWithoutCase) {
  const SecurityTemplate back = ParseTemplate(test::SampleTemplateBlob());
  const SecurityTemplate& sample = test::SampleTemplate();
  // The sizes are asserted and not just expected, because the loop below indexes both vectors up
  // to the sample's size.
  ASSERT_EQ(back.Users.size(), sample.Users.size());
  ASSERT_EQ(back.Groups.size(), sample.Groups.size());
  for (std::size_t i = 0; i < sample.Users.size(); ++i) {
    EXPECT_EQ(back.Users[i].Name, sample.Users[i].Name);
    EXPECT_EQ(back.Users[i].PasswordHash, sample.Users[i].PasswordHash);
    EXPECT_EQ(back.Users[i].Groups, sample.Users[i].Groups);
    EXPECT_EQ(back.Users[i].Rights, sample.Users[i].Rights);
  }
  // Index 1 also shows that the groups keep their written order.
  EXPECT_EQ(back.Groups[1].Name, "Ingeniería");
  EXPECT_EQ(back.Groups[1].Rights, (platform::RightList{5, 9, 17}));

  // The assertion guards the dereference on the next line. The search has to fold Ñ as well as the
  // ASCII letters.
  ASSERT_NE(back.FindUser("BEGOÑA"), nullptr);
  EXPECT_EQ(back.FindUser("BEGOÑA")->Name, "Begoña");
  EXPECT_EQ(back.FindUser("Pedro")->Name, "pedro");
  // Only case is ignored, not accents: n and ñ remain different letters.
  EXPECT_EQ(back.FindUser("Begona"), nullptr);
  // Own rights joined with the groups' (a group named in another case still counts).
  EXPECT_EQ(back.RightsOf(*back.FindUser("begoña")), (platform::RightList{2, 3, 5, 9, 17, 40}));
}

TEST(SecurityTemplate, EmptyTemplateRoundTrips) {
  const SecurityTemplate back = ParseTemplate(SerializeTemplate(SecurityTemplate{}));
  EXPECT_TRUE(back.Users.empty());
  EXPECT_TRUE(back.Groups.empty());
}

TEST(SecurityTemplate, WritingRefusesABrokenTemplate) {
  // One genuine hash serves all the cases that need one, so that each template has a single fault
  // and cannot be refused for its password instead.
  const std::string hash = test::SampleTemplate().Users[0].PasswordHash;
  struct Case {
    const char* Label;
    SecurityTemplate Tmpl;
    const char* Error;
  };
  // Groups come first in each template, then users as name, hash, groups and rights. Rights must
  // rise strictly from above zero, so {4, 2} and {0} give the same message. The long name is one
  // byte over the limit of 255. In the last case the euro sign exists in Windows-1252 and the
  // character after it does not.
  const Case cases[] = {
      {"plain password",
       {{}, {{"ana", "secreto", {}, {}}}},
       "La contraseña de un usuario no está guardada como un hash de contraseña."},
      {"same user in another case",
       {{}, {{"Ana", hash, {}, {}}, {"ANA", hash, {}, {}}}},
       "El usuario \"ANA\" aparece dos veces."},
      {"unknown group",
       {{}, {{"ana", hash, {"Nadie"}, {}}}},
       "El usuario \"ana\" pertenece al grupo \"Nadie\", que no existe."},
      {"rights out of order",
       {{{"g", {4, 2}}}, {}},
       "Una lista de derechos no sigue el orden creciente de los números de acción."},
      {"right zero",
       {{}, {{"ana", hash, {}, {0}}}},
       "Una lista de derechos no sigue el orden creciente de los números de acción."},
      {"empty name",
       {{}, {{"", hash, {}, {}}}},
       "El nombre de un usuario debe tener de 1 a 255 bytes."},
      {"long name",
       {{{std::string(256, 'g'), {}}}, {}},
       "El nombre de un grupo debe tener de 1 a 255 bytes."},
      {"text Windows-1252 lacks",
       {{}, {{"ana\xE2\x82\xAC\xE4\xB8\x80", hash, {}, {}}}},
       "El nombre de un usuario tiene caracteres que no se pueden guardar."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    try {
      SerializeTemplate(c.Tmpl);
      // Reached only if the broken template was written. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "written";
    } catch (const ESecurityError& e) {
      EXPECT_STREQ(e.what(), c.Error);
    }
  }
}

TEST(SecurityTemplate, ReadingRefusesBrokenBlobs) {
  const std::string good = test::SampleTemplateBlob();
  // Every cut of a good blob is refused as truncated.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The assertion stops at the first cut that fails, and n tells its length; otherwise one fault
    // could print a failure for each byte of the blob.
    ASSERT_EQ(ParseError(good.substr(0, n)), "La plantilla de seguridad está incompleta.") << n;
  }
  std::string badVersion = good;
  // Byte 4 is the first after the signature "ZSEC" and holds the low byte of the version, which is
  // 1 in a good blob.
  badVersion[4] = 2;
  // Signature and version stay, followed by a group count of 65535 and no group at all. The reader
  // must notice the missing data and not rely on the count.
  std::string hugeCount = good.substr(0, 6) + std::string("\xFF\xFF", 2);
  // The length 10 is given because the literal contains zero bytes. It holds no groups and one
  // user. "\x03" stands apart from "ana" since the letter a is a hexadecimal digit and would be
  // taken into the escape. The four zeros are the user's empty lists of groups and rights.
  std::string plainPassword = std::string("ZSEC\x01\x00\x00\x00\x01\x00", 10) + "\x03" + "ana" +
                              "\x07" + "secreto" + std::string(4, '\0');
  // Two groups, "g" and "G", each with no rights, then a user count of zero: nothing but the
  // repeated name is wrong.
  std::string twice = std::string("ZSEC\x01\x00\x02\x00", 8) + "\x01g" + std::string(2, '\0') +
                      "\x01G" + std::string(2, '\0') + std::string(2, '\0');
  const struct {
    std::string Blob;
    const char* Error;
  } cases[] = {
      {good + "x", "La plantilla de seguridad tiene datos de más tras su último usuario."},
      {"XSEC" + good.substr(4), "Los datos no son una plantilla de seguridad."},
      {badVersion,
       "La plantilla de seguridad tiene una versión de formato que este programa no sabe leer."},
      {hugeCount, "La plantilla de seguridad está incompleta."},
      {plainPassword, "La contraseña de un usuario no está guardada como un hash de contraseña."},
      {twice, "El grupo \"G\" aparece dos veces."},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.Blob), c.Error);
}

}  // namespace
