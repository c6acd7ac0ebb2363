// Reading and evaluating the in-memory table's filter expressions (grammar in MemFilter.h).
#include "platform/memtable/MemFilter.h"

#include <cctype>
#include <cstring>

#include "engine/base/CaseMap.h"
#include "engine/base/Charset.h"
#include "platform/dataset/DatabaseError.h"

namespace platform {

// Turns a filter text into a tree of nodes once and then tests that tree against the values of a
// row. Reader descends from Or through And, Not and Compare to Operand, so each level binds
// tighter than the one calling it, and a field name becomes a position in the row during reading.
// Evaluator walks the finished tree: Test gives a truth value, Eval a plain value. Reading errors
// raise with a position, while a conversion error during a test only rejects the row. The
// positions come from the definitions given at reading, so changed definitions need a new
// MemFilter.
struct MemFilter::Node {
  enum class Kind { Or, And, Not, Compare, IsNull, Like, In, Constant, Field };
  Kind kind;
  std::string op;  // compare operator
  bool negate = false;
  // Owned operands: two for Or, And, Compare and Like, one for Not and IsNull; In holds the tested
  // operand first and its list after it.
  std::vector<std::unique_ptr<Node>> kids;
  Value constant;
  std::size_t fieldNo = 0;
  FieldType fieldType = FieldType::Unknown;
};

namespace {

using Node = MemFilter::Node;

class Reader {
 public:
  Reader(const std::string& text, const FieldDefs& defs) : s_(text), defs_(defs) {}

  std::unique_ptr<Node> Parse() {
    auto n = Or();
    Skip();
    // Text left over after a full expression is an error, so "A = 1 B" stops at B instead of
    // dropping it.
    if (p_ < s_.size()) Fail("'" + s_.substr(p_, 10) + "' inesperado");
    return n;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { FailAt(p_, what); }
  [[noreturn]] void FailAt(std::size_t at, const std::string& what) {
    throw EDatabaseError("Error en la expresión de filtro, posición " + std::to_string(at + 1) +
                         ": " + what + ".");
  }
  void Skip() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  // A keyword (letters only) without case, not followed by a name character.
  bool Word(const char* w) {
    Skip();
    std::size_t n = std::strlen(w);
    if (p_ + n > s_.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(s_[p_ + i])) != w[i]) return false;
    // The next character must not continue a name, or a field called ORDEN would be read as OR
    // followed by DEN.
    if (p_ + n < s_.size() && NameChar(s_[p_ + n])) return false;
    p_ += n;
    return true;
  }
  bool Sym(const char* sym) {
    Skip();
    std::size_t n = std::strlen(sym);
    if (s_.compare(p_, n, sym) != 0) return false;
    p_ += n;
    return true;
  }
  static bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static std::unique_ptr<Node> Make(Node::Kind k) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    return n;
  }

  std::unique_ptr<Node> Or() {
    auto left = And();
    while (Word("OR")) {
      auto n = Make(Node::Kind::Or);
      n->kids.push_back(std::move(left));
      n->kids.push_back(And());
      left = std::move(n);
    }
    return left;
  }
  std::unique_ptr<Node> And() {
    auto left = Not();
    while (Word("AND")) {
      auto n = Make(Node::Kind::And);
      n->kids.push_back(std::move(left));
      n->kids.push_back(Not());
      left = std::move(n);
    }
    return left;
  }
  std::unique_ptr<Node> Not() {
    // depth_ bounds the recursion of the reader. A parenthesis costs two levels, one here and one
    // in Operand, so 99 nested ones around a field read and the 100th fails, while a chain of NOT
    // costs one level each.
    if (++depth_ > 200) Fail("la expresión tiene demasiados niveles de anidamiento");
    std::unique_ptr<Node> out;
    if (Word("NOT")) {
      out = Make(Node::Kind::Not);
      out->kids.push_back(Not());
    } else {
      out = Compare();
    }
    --depth_;
    return out;
  }
  std::unique_ptr<Node> Compare() {
    auto left = Operand();
    // Two-character operators come first: with "<" ahead of them, "A <= 5" would match "<" and
    // leave "= 5" to be read as an operand.
    static const char* kOps[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
    for (const char* op : kOps)
      if (Sym(op)) {
        auto n = Make(Node::Kind::Compare);
        n->op = op == std::string("!=") ? "<>" : op;
        n->kids.push_back(std::move(left));
        n->kids.push_back(Operand());
        return n;
      }
    std::size_t mark = p_;
    if (Word("IS")) {
      auto n = Make(Node::Kind::IsNull);
      n->negate = Word("NOT");
      if (!Word("NULL")) Fail("se esperaba NULL");
      n->kids.push_back(std::move(left));
      return n;
    }
    bool negate = Word("NOT");
    if (Word("LIKE")) {
      auto n = Make(Node::Kind::Like);
      n->negate = negate;
      n->kids.push_back(std::move(left));
      n->kids.push_back(Operand());
      return n;
    }
    if (Word("IN")) {
      auto n = Make(Node::Kind::In);
      n->negate = negate;
      n->kids.push_back(std::move(left));
      if (!Sym("(")) Fail("se esperaba '('");
      do n->kids.push_back(Operand());
      while (Sym(","));
      if (!Sym(")")) Fail("se esperaba ')'");
      return n;
    }
    if (negate) Fail("se esperaba LIKE o IN");
    p_ = mark;
    return left;
  }
  std::unique_ptr<Node> Operand() {
    Skip();
    if (p_ >= s_.size()) Fail("se esperaba un operando");
    char c = s_[p_];
    if (c == '(') {
      ++p_;
      if (++depth_ > 200) Fail("la expresión tiene demasiados niveles de anidamiento");
      auto n = Or();
      --depth_;
      if (!Sym(")")) Fail("se esperaba ')'");
      return n;
    }
    if (c == '\'') {
      std::string text;
      for (++p_;; ++p_) {
        if (p_ >= s_.size()) Fail("falta la comilla que cierra el texto");
        if (s_[p_] == '\'') {
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            text += '\'';
            ++p_;
            continue;
          }
          ++p_;
          break;
        }
        text += s_[p_];
      }
      auto n = Make(Node::Kind::Constant);
      n->constant = Value(text);
      return n;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      // A minus sign belongs to the number, since the grammar has no subtraction, and a later sign
      // is taken only right behind an e. So 1e-5 is one number, while 1-5 ends after the 1 and
      // leaves -5 to be refused as unexpected.
      std::size_t start = p_++;
      while (p_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.' || s_[p_] == 'e' ||
              s_[p_] == 'E' ||
              ((s_[p_] == '-' || s_[p_] == '+') && (s_[p_ - 1] == 'e' || s_[p_ - 1] == 'E'))))
        ++p_;
      std::string num = s_.substr(start, p_ - start);
      auto n = Make(Node::Kind::Constant);
      try {
        // Without a point or exponent the number stays an integer and keeps all its digits: 10
        // becomes Integer, 10.0 and 1e1 become Float.
        n->constant = num.find_first_of(".eE") == std::string::npos ? Value(Value(num).ToInt64())
                                                                    : Value(Value(num).ToDouble());
      } catch (const EDatabaseError&) {
        Fail("el número '" + num + "' no es válido");
      }
      return n;
    }
    // Constants are tried before names, so a field called NULL or TRUE must be written in brackets
    // or double quotes.
    if (Word("NULL")) return Make(Node::Kind::Constant);
    if (Word("TRUE") || Word("FALSE")) {
      auto n = Make(Node::Kind::Constant);
      // Word has moved p_ past the keyword, so its last two letters tell which one it was: UE for
      // TRUE, SE for FALSE.
      n->constant = Value(std::toupper(static_cast<unsigned char>(s_[p_ - 1])) == 'E' &&
                          std::toupper(static_cast<unsigned char>(s_[p_ - 2])) == 'U');
      return n;
    }
    std::string name;
    std::size_t start = p_;
    if (c == '[' || c == '"') {
      char close = c == '[' ? ']' : '"';
      std::size_t end = s_.find(close, p_ + 1);
      if (end == std::string::npos) Fail("falta el cierre del nombre");
      name = s_.substr(p_ + 1, end - p_ - 1);
      p_ = end + 1;
    } else {
      while (p_ < s_.size() && NameChar(s_[p_])) name += s_[p_++];
      if (name.empty()) Fail("'" + std::string(1, c) + "' inesperado");
    }
    int i = defs_.IndexOf(name);
    if (i < 0) FailAt(start, "no existe el campo '" + name + "'");
    auto n = Make(Node::Kind::Field);
    n->fieldNo = static_cast<std::size_t>(i);
    n->fieldType = defs_[i].DataType;
    return n;
  }

  const std::string& s_;
  const FieldDefs& defs_;
  std::size_t p_ = 0;
  int depth_ = 0;
};

std::string Upper(const std::string& s) {
  // Upper case goes through Windows-1252 and back. A text that Utf8ToWin1252 cannot convert is
  // returned unchanged, so its case still counts in the match.
  if (auto b = engine::Utf8ToWin1252(s)) return engine::Win1252ToUtf8(engine::UpperText(*b));
  return s;
}

// LIKE over UTF-8 code points: % any run, _ one character.
bool LikeMatch(std::u32string_view text, std::u32string_view pattern) {
  std::size_t t = 0, p = 0, starP = std::u32string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == U'_' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'%') {
      starP = p++;
      starT = t;
    } else if (starP != std::u32string_view::npos) {
      // On a mismatch the last % takes one character more and the match resumes behind it. For
      // "abcbd" and "a%bd" the first b fits but c does not; the % then grows over "bc" and the
      // rest fits.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'%') ++p;
  return p == pattern.size();
}

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the first byte: 5 for a two-byte character, 4 for three,
    // 3 for four. The bytes C3 B1 give 3 and then 3 * 64 + 49 = 241, the letter ñ.
    char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    out += cp;
    i += static_cast<std::size_t>(len);
  }
  return out;
}

struct Evaluator {
  const std::vector<Value>& values;
  FilterOptions options;

  // The operand's value and the type of the field it reads (Unknown for constants).
  Value Eval(const Node& n, FieldType& type) const {
    if (n.kind == Node::Kind::Field) {
      type = n.fieldType;
      return n.fieldNo < values.size() ? values[n.fieldNo] : Value();
    }
    type = FieldType::Unknown;
    if (n.kind == Node::Kind::Constant) return n.constant;
    return Value(Test(n));
  }

  // Converts a constant to the type of the field it is compared with.
  static Value Align(const Value& v, FieldType type) {
    if (type == FieldType::Unknown || v.IsNull()) return v;
    try {
      return CoerceValue(type, 0, v, "");
    } catch (const EDatabaseError&) {
      return v;
    }
  }

  bool Compare(const Node& n) const {
    FieldType lt, rt;
    Value l = Eval(*n.kids[0], lt), r = Eval(*n.kids[1], rt);
    // There is no third truth value: a comparison with NULL is plain false, so NOT (A = 1) accepts
    // a row whose A is NULL.
    if (l.IsNull() || r.IsNull()) return false;
    bool textual = IsStringType(lt) || IsStringType(rt) || lt == FieldType::Memo ||
                   rt == FieldType::Memo ||
                   (l.GetKind() == Value::Kind::String && r.GetKind() == Value::Kind::String);
    if (textual) {
      std::string a = l.ToString(), b = r.ToString();
      // Only a constant on the right of "=" can ask for a partial match: 'AB*' looks for the
      // prefix AB. With the other operators the asterisk is an ordinary character.
      if (n.op == "=" && !options.NoPartialCompare && n.kids[1]->kind == Node::Kind::Constant &&
          !b.empty() && b.back() == '*')
        return TextStartsWith(a, b.substr(0, b.size() - 1), options.CaseInsensitive);
      l = Value(a);
      r = Value(b);
    } else {
      // The side read from a field keeps its type and the other side is converted to it, so
      // comparing a numeric field with '12.5' compares numbers.
      if (rt == FieldType::Unknown) r = Align(r, lt);
      if (lt == FieldType::Unknown) l = Align(l, rt);
    }
    int c = CompareValues(l, r, options.CaseInsensitive);
    if (n.op == "=") return c == 0;
    if (n.op == "<>") return c != 0;
    if (n.op == "<") return c < 0;
    if (n.op == ">") return c > 0;
    if (n.op == "<=") return c <= 0;
    return c >= 0;
  }

  bool Test(const Node& n) const {
    switch (n.kind) {
      case Node::Kind::Or:
        return Test(*n.kids[0]) || Test(*n.kids[1]);
      case Node::Kind::And:
        return Test(*n.kids[0]) && Test(*n.kids[1]);
      case Node::Kind::Not:
        return !Test(*n.kids[0]);
      case Node::Kind::Compare:
        return Compare(n);
      case Node::Kind::IsNull: {
        FieldType t;
        return Eval(*n.kids[0], t).IsNull() != n.negate;
      }
      case Node::Kind::Like: {
        FieldType t;
        Value a = Eval(*n.kids[0], t), b = Eval(*n.kids[1], t);
        if (a.IsNull() || b.IsNull()) return false;
        std::string x = a.ToString(), y = b.ToString();
        if (options.CaseInsensitive) {
          x = Upper(x);
          y = Upper(y);
        }
        return LikeMatch(Decode(x), Decode(y)) != n.negate;
      }
      case Node::Kind::In: {
        FieldType t, ct;
        Value a = Eval(*n.kids[0], t);
        if (a.IsNull()) return false;
        bool found = false;
        for (std::size_t i = 1; i < n.kids.size() && !found; ++i) {
          // Each item takes the type of the tested operand. A NULL item matches nothing, so it
          // neither accepts a row for IN nor refuses one for NOT IN.
          Value c = Align(Eval(*n.kids[i], ct), t);
          found = !c.IsNull() && CompareValues(a, c, options.CaseInsensitive) == 0;
        }
        return found != n.negate;
      }
      case Node::Kind::Constant:
        return !n.constant.IsNull() && n.constant.ToBool();
      case Node::Kind::Field: {
        FieldType t;
        Value v = Eval(n, t);
        return !v.IsNull() && v.ToBool();
      }
    }
    return false;
  }
};

}  // namespace

MemFilter::MemFilter(const std::string& text, const FieldDefs& defs, FilterOptions options)
    : options_(options) {
  Reader reader(text, defs);
  root_ = reader.Parse();
}

// Defined here because the header only declares Node, and unique_ptr needs the whole type to
// delete it.
MemFilter::~MemFilter() = default;

bool MemFilter::Accepts(const std::vector<Value>& values) const {
  try {
    return Evaluator{values, options_}.Test(*root_);
  } catch (const EDatabaseError&) {
    // A row whose values do not convert is left out instead of ending the walk over the table.
    return false;
  }
}

}  // namespace platform
