// Reading and writing the security template blob (layout in SecurityTemplate.h).
#include "platform/security/SecurityTemplate.h"

#include <algorithm>
#include <optional>
#include <set>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "platform/security/SecurityError.h"

namespace platform {

namespace {

// Turns a security template into a compact binary blob and back, holding both directions to the
// same rules: CheckTemplate runs before SerializeTemplate writes its first byte and after
// ParseTemplate has read the last. BlobWriter and BlobReader mirror each other: 16-bit numbers
// with the low byte first, texts behind a one-byte length, lists behind a two-byte count. The
// writer narrows sizes without testing them, so it depends on those checks. Names are compared
// through NameKey in lookups, duplicate checks and group membership alike.
constexpr char kMagic[4] = {'Z', 'S', 'E', 'C'};
constexpr std::uint16_t kLayoutVersion = 1;
// VerifyPassword refuses texts of crypto_pwhash_STRBYTES (128) bytes or more, so a longer hash
// could never match.
constexpr std::size_t kMaxHash = 127;
constexpr std::string_view kHashPrefix = "$argon2";

// A name with no Windows-1252 form keeps its own bytes as the key, so its case still counts.
// CheckName keeps such names out of templates, but a typed user name can still be one.
std::string NameKey(std::string_view name) {
  const std::optional<std::string> bytes = engine::Utf8ToWin1252(name);
  return bytes ? engine::UpperText(*bytes) : std::string(name);
}

void CheckName(std::string_view name, const char* what) {
  // 255 is the most that the length byte of ShortText can carry. The size is in UTF-8 bytes, so an
  // accented letter such as "á" counts as two.
  if (name.empty() || name.size() > 255) {
    throw ESecurityError(std::string("El nombre de un ") + what + " debe tener de 1 a 255 bytes.");
  }
  if (!engine::Utf8ToWin1252(name)) {
    throw ESecurityError(std::string("El nombre de un ") + what +
                         " tiene caracteres que no se pueden guardar.");
  }
}

void CheckHash(std::string_view hash) {
  // Tests the form only; whether the text verifies is left to VerifyPassword. The characters '!'
  // to '~' pass. Bytes from 0x80 up fail the first comparison where char is signed and the second
  // where it is unsigned.
  if (hash.empty() || hash.size() > kMaxHash || hash.substr(0, kHashPrefix.size()) != kHashPrefix ||
      !std::all_of(hash.begin(), hash.end(),
                   [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; })) {
    throw ESecurityError(
        "La contraseña de un usuario no está guardada como un hash de contraseña.");
  }
}

void CheckRights(const RightList& rights) {
  if (rights.size() > 0xFFFF)
    throw ESecurityError("Una lista de derechos tiene demasiados elementos.");
  for (std::size_t i = 0; i < rights.size(); ++i) {
    // Strictly ascending also means no repeats: {3, 7} passes, while {3, 3}, {7, 3} and {0, 3} are
    // refused. A set of rights therefore has just one valid list.
    if (rights[i] == 0 || (i > 0 && rights[i] <= rights[i - 1])) {
      throw ESecurityError(
          "Una lista de derechos no sigue el orden creciente de los números de acción.");
    }
  }
}

// Rejects a repeated name (without regard to case) in a list.
template <typename Items, typename NameOf>
void CheckUnique(const Items& items, NameOf nameOf, const char* what) {
  std::set<std::string> seen;
  for (const auto& item : items) {
    // The error quotes the later spelling: with "Ana" and then "ANA" it names "ANA".
    if (!seen.insert(NameKey(nameOf(item))).second) {
      throw ESecurityError(std::string("El ") + what + " \"" + std::string(nameOf(item)) +
                           "\" aparece dos veces.");
    }
  }
}

void CheckTemplate(const SecurityTemplate& tmpl) {
  if (tmpl.Groups.size() > 0xFFFF || tmpl.Users.size() > 0xFFFF) {
    throw ESecurityError("La plantilla tiene demasiados usuarios o grupos.");
  }
  for (const TemplateGroup& g : tmpl.Groups) {
    CheckName(g.Name, "grupo");
    CheckRights(g.Rights);
  }
  CheckUnique(
      tmpl.Groups, [](const TemplateGroup& g) -> const std::string& { return g.Name; }, "grupo");
  // Memberships are looked up by key, so a user's list may spell a group in another case than the
  // group itself does.
  std::set<std::string> groups;
  for (const TemplateGroup& g : tmpl.Groups) groups.insert(NameKey(g.Name));
  for (const TemplateUser& u : tmpl.Users) {
    CheckName(u.Name, "usuario");
    CheckHash(u.PasswordHash);
    CheckRights(u.Rights);
    if (u.Groups.size() > 0xFFFF) throw ESecurityError("Un usuario pertenece a demasiados grupos.");
    for (const std::string& g : u.Groups) {
      CheckName(g, "grupo");
      if (groups.count(NameKey(g)) == 0) {
        throw ESecurityError("El usuario \"" + u.Name + "\" pertenece al grupo \"" + g +
                             "\", que no existe.");
      }
    }
  }
  CheckUnique(
      tmpl.Users, [](const TemplateUser& u) -> const std::string& { return u.Name; }, "usuario");
}

class BlobWriter {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  // The text must be at most 255 bytes: 256 would be written as length 0 and the reader would lose
  // its place. CheckName and CheckHash ensure this beforehand.
  void ShortText(std::string_view text) {
    U8(static_cast<std::uint8_t>(text.size()));
    out_.append(text);
  }
  void Rights(const RightList& rights) {
    U16(static_cast<std::uint16_t>(rights.size()));
    for (std::uint16_t r : rights) U16(r);
  }
  void Raw(std::string_view bytes) { out_.append(bytes); }
  // Moves the buffer out, so the writer is finished after this call.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads the blob front to back; every read checks the bytes left first.
class BlobReader {
 public:
  explicit BlobReader(std::string_view blob) : blob_(blob) {}

  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(blob_[pos_++]);
  }
  std::uint16_t U16() {
    Need(2);
    // The casts matter where char is signed: a low byte of 0x80 would otherwise widen to a
    // negative number and set all the high bits of the result.
    const auto lo = static_cast<std::uint8_t>(blob_[pos_]);
    const auto hi = static_cast<std::uint8_t>(blob_[pos_ + 1]);
    pos_ += 2;
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }
  // The view points into the caller's blob. ShortText copies it into a string, so a parsed
  // template does not depend on the blob staying alive.
  std::string_view Bytes(std::size_t n) {
    Need(n);
    std::string_view out = blob_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::string ShortText() { return std::string(Bytes(U8())); }
  RightList Rights() {
    const std::uint16_t count = U16();
    // Checked before the list is allocated, so a count larger than the bytes left throws first.
    Need(std::size_t{count} * 2);
    RightList rights(count);
    for (std::uint16_t& r : rights) r = U16();
    return rights;
  }
  // A count of entries that need at least `minBytes` each: more than the bytes left can hold is
  // refused before anything is reserved.
  std::uint16_t Count(std::size_t minBytes) {
    const std::uint16_t count = U16();
    Need(std::size_t{count} * minBytes);
    return count;
  }
  bool AtEnd() const { return pos_ == blob_.size(); }

 private:
  void Need(std::size_t n) const {
    // pos_ moves only after Need has passed, so it never exceeds the size and the subtraction
    // cannot wrap, whereas pos_ + n could for a huge n.
    if (blob_.size() - pos_ < n) throw ESecurityError("La plantilla de seguridad está incompleta.");
  }

  std::string_view blob_;
  std::size_t pos_ = 0;
};

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  return NameKey(a) == NameKey(b);
}

// The pointer refers to an element of Users, so it is good only while the template lives and that
// vector is not changed.
const TemplateUser* SecurityTemplate::FindUser(std::string_view name) const {
  const std::string key = NameKey(name);
  for (const TemplateUser& u : Users) {
    if (NameKey(u.Name) == key) return &u;
  }
  return nullptr;
}

RightList SecurityTemplate::RightsOf(const TemplateUser& user) const {
  // The set merges the user's own rights with those of the groups: own {3} and a group's {1, 3}
  // give {1, 3}, ascending and without repeats.
  std::set<std::uint16_t> rights(user.Rights.begin(), user.Rights.end());
  for (const std::string& name : user.Groups) {
    for (const TemplateGroup& g : Groups) {
      if (SameName(g.Name, name)) rights.insert(g.Rights.begin(), g.Rights.end());
    }
  }
  return RightList(rights.begin(), rights.end());
}

std::string SerializeTemplate(const SecurityTemplate& tmpl) {
  CheckTemplate(tmpl);
  BlobWriter w;
  // A template with no groups or users comes to 10 bytes: 4 of magic, 2 of version and two 2-byte
  // counts of zero.
  w.Raw(std::string_view(kMagic, sizeof kMagic));
  w.U16(kLayoutVersion);
  w.U16(static_cast<std::uint16_t>(tmpl.Groups.size()));
  for (const TemplateGroup& g : tmpl.Groups) {
    w.ShortText(g.Name);
    w.Rights(g.Rights);
  }
  w.U16(static_cast<std::uint16_t>(tmpl.Users.size()));
  for (const TemplateUser& u : tmpl.Users) {
    w.ShortText(u.Name);
    w.ShortText(u.PasswordHash);
    w.U16(static_cast<std::uint16_t>(u.Groups.size()));
    for (const std::string& g : u.Groups) w.ShortText(g);
    w.Rights(u.Rights);
  }
  return w.Take();
}

SecurityTemplate ParseTemplate(std::string_view blob) {
  BlobReader r(blob);
  // A blob under four bytes already fails inside Bytes, with the message for an incomplete
  // template.
  if (r.Bytes(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
    throw ESecurityError("Los datos no son una plantilla de seguridad.");
  }
  if (r.U16() != kLayoutVersion) {
    throw ESecurityError(
        "La plantilla de seguridad tiene una versión de formato que este programa no sabe leer.");
  }
  SecurityTemplate tmpl;
  // A group takes at least 4 bytes (a name of one byte and an empty list), a user at least 8.
  tmpl.Groups.resize(r.Count(4));
  for (TemplateGroup& g : tmpl.Groups) {
    g.Name = r.ShortText();
    g.Rights = r.Rights();
  }
  // The 8 bytes are a name (2), a hash text (2), an empty group list (2) and an empty rights list
  // (2).
  tmpl.Users.resize(r.Count(8));
  for (TemplateUser& u : tmpl.Users) {
    u.Name = r.ShortText();
    u.PasswordHash = r.ShortText();
    u.Groups.resize(r.Count(2));
    for (std::string& g : u.Groups) g = r.ShortText();
    u.Rights = r.Rights();
  }
  if (!r.AtEnd())
    throw ESecurityError("La plantilla de seguridad tiene datos de más tras su último usuario.");
  // The reader checks only lengths, so empty names, malformed hashes, unordered rights, duplicates
  // and unknown groups are caught here.
  CheckTemplate(tmpl);
  return tmpl;
}

}  // namespace platform
