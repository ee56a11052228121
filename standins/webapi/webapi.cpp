/*
 * Turns the client's form posts into JSON replies over in-memory state: accounts, login sessions,
 * pending verification codes, pet records and received statistics, all in maps and vectors guarded
 * by mu_. Post trims the path and sends statistics straight to Statistic. It then rejects any form
 * that is not UTF-8, takes the lock and dispatches to one handler per path or per m/c/a action.
 * Handlers build their replies through JsonReply and share state: SendCheckCode stores a code that
 * Register or EditPassword consume once through TakeCode, and the utag from Login is what
 * SessionAccount later resolves for the pet actions. SaveCodes mirrors codes_ to codesFile_ each
 * time codes_ changes.
 */
#include "webapi.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace standin {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Absent and empty fields read alike: a missing name gives the empty string.
std::string Field(const Form& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// Builds a one-level JSON object reply.
class JsonReply {
 public:
  // The object is opened here and closed by Done, which must come last and only once.
  JsonReply() { w_.StartObject(); }
  JsonReply& Bool(const char* key, bool v) {
    w_.Key(key);
    w_.Bool(v);
    return *this;
  }
  JsonReply& Str(const char* key, const std::string& v) {
    w_.Key(key);
    w_.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
    return *this;
  }
  JsonReply& Raw(const char* key, const std::string& json) {
    w_.Key(key);
    // The text goes in verbatim and unescaped, so json must already be one complete JSON value.
    w_.RawValue(json.data(), json.size(), rapidjson::kObjectType);
    return *this;
  }
  Reply Done() {
    w_.EndObject();
    Reply r;
    r.body.assign(buf_.GetString(), buf_.GetSize());
    return r;
  }

 private:
  rapidjson::StringBuffer buf_;
  // Declared after buf_ so that the buffer exists when the writer is bound to it.
  Writer w_{buf_};
};

// These are the only pet members SetPetInfo copies from a client, and only when their values are
// strings.
const char* const kPetStrings[] = {"NikeName", "MotherLan", "ExpertLan", "Specialty"};

// The pet JSON text of a newly made account; SetPetInfo later parses it and rewrites it.
std::string DefaultPet() {
  return R"({"NikeName":"","MotherLan":"-1","ExpertLan":"","Specialty":"","IQ_Knowleage":0,)"
         R"("IQ_specialty":0,"IQ_Kill":0,"IQ_Sum":0,"Ranking":0,"Exp":0,"Energy":100,"Level":1})";
}

std::string ToJson(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

// Encodes s as a JSON string literal with quotes and escapes, so {"a":1} becomes "{\"a\":1}".
std::string StringValue(const std::string& s) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  return std::string(buf.GetString(), buf.GetSize());
}

// Any byte below 0x20, or DEL, counts; a newline in an account name would otherwise split one
// line-per-record entry in the codes file or the log into two.
bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// True when every name and value of the form is well-formed UTF-8.
bool IsUtf8Form(const Form& form) {
  for (auto& [name, value] : form)
    if (!IsUtf8(name) || !IsUtf8(value)) return false;
  return true;
}

// Has the same JSON shape as the handlers' failure replies, with status 400 in place of the
// default 200.
Reply BadRequest(const char* why) {
  Reply r = JsonReply().Bool("success", false).Str("msg", why).Done();
  r.status = 400;
  return r;
}

}  // namespace

// Decodes each multi-byte sequence to its code point, then rejects it if it is overlong, a
// surrogate or out of range. Example: for E2 82 AC, lead 0xE2 means two more bytes and cp = 0x2;
// the next byte gives (0x2 << 6) | 0x02 = 0x82; the last gives (0x82 << 6) | 0x2C = 0x20AC. That
// is at least 0x800 and not a surrogate, so i advances by 3.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t cp;
    // 0xC0 and 0xC1 are left out because every two-byte form they start is overlong.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;  // a continuation byte first, an overlong lead or beyond U+10FFFF
    }
    // Fewer than extra + 1 bytes left means the end of the text cuts the sequence off.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Leads 0xE0 and 0xF0 can still start overlong forms, and 0xF4 can exceed U+10FFFF, so the
    // decoded value is range-checked here.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// Each escaped byte becomes four characters; a newline, for example, becomes \x0a. The backslash
// is escaped too, so every \x in the output began as an escape. Bytes from 0x80 up pass unchanged.
std::string LogSafe(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Reply NotFound() {
  Reply r;
  r.status = 404;
  r.contentType = "text/html; charset=utf-8";
  r.body = "<html><body><h1>404 Not Found</h1></body></html>";
  return r;
}

// "/index.php/Home/log_in/" gives "index.php/Home/log_in". A path made only of slashes gives the
// empty string, which Post treats as the root.
std::string TrimSlashes(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// SHA-256 gives 32 bytes, so the result is 64 lowercase hex digits.
std::string Sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::string Base64(std::string_view data) {
  // EVP_EncodeBlock writes 4 characters per 3-byte group plus a closing NUL, hence the + 1.
  // Resizing to its returned length drops the NUL. Example: 5 bytes need 4 * 2 + 1 = 9 chars, of
  // which 8 are kept.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.resize(n);
  return out;
}

std::string RandomHex(size_t digits) {
  // There is one generator per thread, so calls on different threads share no state. Each digit
  // takes the low 4 bits of one draw.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < digits; ++i) out += hex[rng() & 15];
  return out;
}

WebApi::WebApi(std::string codesFile, std::ostream* log)
    : codesFile_(std::move(codesFile)), log_(log) {}

void WebApi::AddAccount(const std::string& name, const std::string& password) {
  std::lock_guard lock(mu_);
  // Stores the hash of Base64 of the password because Login hashes uPwd as sent, and the client
  // sends it in Base64. Uids count up from nextUid_.
  accounts_[name] = Account{Sha256Hex(Base64(password)), std::to_string(nextUid_++), DefaultPet()};
}

// The two statistics routes come before the UTF-8 check and the lock. Statistic takes mu_ itself,
// and one thread must not lock a std::mutex twice.
Reply WebApi::Post(std::string_view rawPath, const Form& query, std::string_view body) {
  std::string path = TrimSlashes(rawPath);
  if (path == "api/statistics/common") return Statistic("delvor", body);
  // For ?m=Log&c=Index&a=write this gives "Log/Index/write"; missing fields leave empty parts, as
  // in "//".
  std::string action = Field(query, "m") + "/" + Field(query, "c") + "/" + Field(query, "a");
  if (path.empty() && action == "Log/Index/write") return Statistic("kestrin", body);
  Form form = ParseForm(body);
  // Whatever is stored comes back in JSON replies, which must stay UTF-8.
  if (!IsUtf8Form(form) || !IsUtf8Form(query)) return BadRequest("请求含有无效的 UTF-8 文本");
  std::lock_guard lock(mu_);
  if (path == "index.php/Home/log_in") return Announce(form);
  if (path == "index.php/Home/Ajax/checkAccount_Exists") return CheckAccount(form);
  if (path == "index.php/Home/Ajax/sendCheckCode") return SendCheckCode(form);
  if (path == "index.php/Home/Login/regAccount") return Register(form);
  if (path == "index.php/Home/Login/editAccountPWD") return EditPassword(form);
  if (path == "index.php/Home/Login/userLogin") return Login(form);
  if (path == "KestrinWorld/Stat/statUsersPetData") return PetStat(form);
  if (path.empty() && action == "KestrinWorld/Index/getpetinfo") return GetPetInfo(form);
  if (path.empty() && action == "KestrinWorld/Index/setpetinfo") return SetPetInfo(form);
  return NotFound();
}

Reply WebApi::Announce(const Form& form) {
  // The utag is recorded as given, with no session check.
  announced_.push_back(Field(form, "utag"));
  return JsonReply().Bool("success", true).Done();
}

Reply WebApi::CheckAccount(const Form& form) {
  // Here success means that the account exists, not that the request worked.
  return JsonReply().Bool("success", accounts_.count(Field(form, "account")) > 0).Done();
}

Reply WebApi::SendCheckCode(const Form& form) {
  std::string account = Field(form, "mobile");
  std::string op = Field(form, "op");
  if (account.empty()) return JsonReply().Str("code", "n").Str("errMsg", "账号为空").Done();
  if (op == "1") {
    // One "<account> <code>" record per line in the codes file and the log.
    if (HasControlCharacter(account))
      return JsonReply().Str("code", "n").Str("errMsg", "账号含有控制字符").Done();
    static thread_local std::mt19937 rng{std::random_device{}()};
    char code[8];
    // rng() % 1000000 is printed zero-padded to six digits, so 4217 gives "004217". code has room
    // for the six digits and the NUL.
    std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(rng() % 1000000));
    // A new request replaces any code still pending for the account.
    codes_[account] = code;
    if (log_) *log_ << "code " << account << " " << code << std::endl;
    SaveCodes();
    return JsonReply().Str("code", "y").Done();
  }
  if (op == "2") {
    auto it = codes_.find(account);
    // Checking with op 2 leaves the code in place; only TakeCode consumes it.
    bool ok = it != codes_.end() && it->second == Field(form, "code");
    return ok ? JsonReply().Str("code", "y").Done()
              : JsonReply().Str("code", "n").Str("errMsg", "验证码错误").Done();
  }
  return JsonReply().Str("code", "n").Str("errMsg", "未知操作").Done();
}

// A code is good for one use: a match erases it and rewrites the file. An empty code never
// matches.
bool WebApi::TakeCode(const std::string& account, const std::string& code) {
  auto it = codes_.find(account);
  if (it == codes_.end() || code.empty() || it->second != code) return false;
  codes_.erase(it);
  SaveCodes();
  return true;
}

Reply WebApi::Register(const Form& form) {
  std::string name = Field(form, "uName");
  std::string pwd = Field(form, "uPwd");
  if (name.empty() || pwd.empty())
    return JsonReply().Bool("success", false).Str("err", "账号或密码为空").Done();
  if (accounts_.count(name)) return JsonReply().Bool("success", false).Str("err", "账号已存在").Done();
  // The code is checked after the name tests, so a request refused for an empty or taken name does
  // not use it up.
  if (!TakeCode(name, Field(form, "code")))
    return JsonReply().Bool("success", false).Str("err", "验证码错误").Done();
  accounts_[name] = Account{Sha256Hex(pwd), std::to_string(nextUid_++), DefaultPet()};
  return JsonReply().Bool("success", true).Done();
}

Reply WebApi::EditPassword(const Form& form) {
  std::string name = Field(form, "uName");
  std::string pwd = Field(form, "uPwd");
  auto it = accounts_.find(name);
  if (it == accounts_.end()) return JsonReply().Str("code", "n").Str("errMsg", "账号不存在").Done();
  if (pwd.empty()) return JsonReply().Str("code", "n").Str("errMsg", "密码为空").Done();
  if (!TakeCode(name, Field(form, "code")))
    return JsonReply().Str("code", "n").Str("errMsg", "验证码错误").Done();
  it->second.pwdHash = Sha256Hex(pwd);
  return JsonReply().Str("code", "y").Done();
}

Reply WebApi::Login(const Form& form) {
  auto it = accounts_.find(Field(form, "uName"));
  // An unknown name and a wrong password get the same reply.
  if (it == accounts_.end() || it->second.pwdHash != Sha256Hex(Field(form, "uPwd")))
    return JsonReply().Str("rs", "n").Str("msg", "账号或密码错误").Done();
  // The 32-hex-digit tag maps to the account name in sessions_. A later login adds another tag
  // without removing earlier ones.
  std::string tag = RandomHex(32);
  sessions_[tag] = it->first;
  return JsonReply()
      .Str("rs", "y")
      .Str("utag", tag)
      .Str("uid", it->second.uid)
      .Str("term_token", RandomHex(40))
      .Done();
}

// Returns null when the tag is unknown or its account is not in accounts_.
const WebApi::Account* WebApi::SessionAccount(const std::string& tag) const {
  auto s = sessions_.find(tag);
  if (s == sessions_.end()) return nullptr;
  auto a = accounts_.find(s->second);
  return a == accounts_.end() ? nullptr : &a->second;
}

Reply WebApi::PetStat(const Form& form) {
  return JsonReply().Bool("success", SessionAccount(Field(form, "utag")) != nullptr).Done();
}

Reply WebApi::GetPetInfo(const Form& form) {
  const Account* account = SessionAccount(Field(form, "utag"));
  if (!account) return JsonReply().Bool("success", false).Str("msg", "未登录").Done();
  // The pet text is sent as a JSON string that holds JSON, not as a nested object, for example
  // {"petinfo":"{\"NikeName\":\"\",...}"}.
  std::string data = "{\"petinfo\":" + StringValue(account->pet) + "}";
  return JsonReply().Bool("success", true).Raw("data", data).Done();
}

Reply WebApi::SetPetInfo(const Form& form) {
  Account* account = const_cast<Account*>(SessionAccount(Field(form, "utag")));
  if (!account) return JsonReply().Bool("success", false).Str("msg", "未登录").Done();
  // Iterative: a document nested arbitrarily deep costs heap, not stack.
  rapidjson::Document given;
  std::string text = Field(form, "petinfo");
  given.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  // Only an object is merged; a valid array or number is refused just like a syntax error.
  if (given.HasParseError() || !given.IsObject())
    return JsonReply().Bool("success", false).Str("msg", "petinfo 格式错误").Done();
  rapidjson::Document pet;
  // The stored pet is JSON that this file wrote itself, from DefaultPet or ToJson.
  pet.Parse(account->pet.c_str());
  for (const char* key : kPetStrings) {
    auto m = given.FindMember(key);
    // A key that is absent or not a string leaves the stored value as it was; keys outside
    // kPetStrings are never read.
    if (m == given.MemberEnd() || !m->value.IsString()) continue;
    // Copies the string into pet's allocator, because given is freed when the function returns.
    rapidjson::Value v(m->value, pet.GetAllocator());
    auto old = pet.FindMember(key);
    if (old != pet.MemberEnd()) {
      old->value = v;
    } else {
      pet.AddMember(rapidjson::Value(key, pet.GetAllocator()), v, pet.GetAllocator());
    }
  }
  account->pet = ToJson(pet);
  return JsonReply().Bool("success", true).Done();
}

Reply WebApi::Statistic(const char* service, std::string_view body) {
  // The pairs are parsed before mu_ is taken, so the parsing runs outside the lock.
  StatRecord record{service, ParsePairs(body)};
  std::lock_guard lock(mu_);
  // LogSafe keeps the whole body on one log line.
  if (log_) {
    *log_ << "stat " << service << " " << LogSafe(body) << std::endl;
  }
  stats_.push_back(std::move(record));
  return JsonReply().Bool("success", true).Done();
}

void WebApi::SaveCodes() const {
  // An empty file name keeps the codes in memory only.
  if (codesFile_.empty()) return;
  // The codes are secrets of their accounts: the file is the user's only.
  std::string tmp = codesFile_ + ".tmp";
  std::string text;
  for (auto& [account, code] : codes_) text += account + ' ' + code + '\n';
  // O_NOFOLLOW refuses a symlink at the temporary path. The mode given to open applies only when
  // the file is created, so fchmod sets 0600 on an existing file too.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t at = 0; ok && at < text.size();) {
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    // An interrupted write is retried. A zero count ends the loop as a failure instead of
    // spinning.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  // On any failure, codesFile_ stays as it was.
  if (ok) std::rename(tmp.c_str(), codesFile_.c_str());
}

std::optional<std::string> WebApi::CodeFor(const std::string& account) const {
  std::lock_guard lock(mu_);
  auto it = codes_.find(account);
  if (it == codes_.end()) return std::nullopt;
  return it->second;
}

std::vector<StatRecord> WebApi::Statistics() const {
  std::lock_guard lock(mu_);
  // Returned by value, so the caller gets a copy taken under the lock.
  return stats_;
}

std::vector<std::string> WebApi::AnnouncedTags() const {
  std::lock_guard lock(mu_);
  return announced_;
}

std::optional<std::string> WebApi::PetOf(const std::string& account) const {
  std::lock_guard lock(mu_);
  auto it = accounts_.find(account);
  if (it == accounts_.end()) return std::nullopt;
  return it->second.pet;
}

bool WebApi::IsSession(const std::string& tag) const {
  std::lock_guard lock(mu_);
  return sessions_.count(tag) > 0;
}

}  // namespace standin
