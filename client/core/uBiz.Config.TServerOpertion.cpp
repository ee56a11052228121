/*
 * Talks to the account and pet web API. Each operation posts form pairs through the owned
 * TServerAccess with kTimeOut and then tests one or two members of the JSON reply, which differ by
 * action: "success", "code", "rs", or a "success" that is absent or false. The helpers in
 * uBizConfigServerDetail turn loosely typed members into bool, string and int, and move a pet to
 * and from JSON text. Every request except the announce sends whatever Tag() holds, which is empty
 * before the first InitService or UnLogin. The tag is the only state shared between threads and is
 * read and replaced under FTagLock.
 */
#include "uBiz.Config.TServerOpertion.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "uLog.h"
#include "uUtils.Guid.h"

using kestrin::platform::Format;
using kestrin::platform::JsonText;

using namespace uBizConfigServerDetail;

namespace {

// Action paths handed to TServerAccess, which joins them to the address set by SetServerUrl.
const char kActionAnnounce[] = "index.php/Home/log_in?client=1";
const char kActionExists[] = "index.php/Home/Ajax/checkAccount_Exists?";
const char kActionCode[] = "index.php/Home/Ajax/sendCheckCode?";
const char kActionRegister[] = "index.php/Home/Login/regAccount?";
const char kActionResetPwd[] = "index.php/Home/Login/editAccountPWD?";
const char kActionLogin[] = "index.php/Home/Login/userLogin?";
const char kActionPetStat[] = "KestrinWorld/Stat/statUsersPetData?utag=";
const char kActionGetPet[] = "?m=KestrinWorld&c=Index&a=getpetinfo";
const char kActionSetPet[] = "?m=KestrinWorld&c=Index&a=setpetinfo";

// Compares byte by byte, ignoring ASCII case; strings of different length never match, so "true"
// matches "TRUE" but not "true ".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Parses the whole string as a decimal. One leading "+" is dropped first because from_chars
// rejects it, and trailing text, an empty string or a value outside int64 gives nullopt: "+7"
// gives 7, while "7x" and "+" give nullopt.
std::optional<int64_t> ParseInteger(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Reads the member as text through JsonStr, so a missing member gives "".
std::string Str(const TJSONObject& aObj, const char* aName) { return JsonStr(aObj.GetValue(aName)); }

// "code" present and exactly "y".
bool CodeIsY(const TJSONObject& aObj) {
  const rapidjson::Value* v = aObj.GetValue("code");
  return v && v->IsString() && std::string_view(v->GetString(), v->GetStringLength()) == "y";
}

// The same test as CodeIsY for any named member; Login uses it for "rs".
bool IsY(const TJSONObject& aObj, const char* aName) {
  const rapidjson::Value* v = aObj.GetValue(aName);
  return v && v->IsString() && std::string_view(v->GetString(), v->GetStringLength()) == "y";
}

}  // namespace

namespace uBizConfigServerDetail {

// Null when aObj is not an object or lacks the member; the pointer points into aObj and lives only
// as long as it does.
const rapidjson::Value* Member(const rapidjson::Value& aObj, const char* aName) {
  if (!aObj.IsObject()) return nullptr;
  auto it = aObj.FindMember(aName);
  return it == aObj.MemberEnd() ? nullptr : &it->value;
}

// Numbers read true when non-zero. Strings read true for "true" in any case or a non-zero integer,
// so "2" is true and "0" and "FALSE" are false. Arrays, objects, null and any other string read
// false.
bool JsonBool(const rapidjson::Value* v) {
  if (!v) return false;
  if (v->IsBool()) return v->GetBool();
  if (v->IsNumber()) return v->GetDouble() != 0;
  if (v->IsString()) {
    std::string_view s(v->GetString(), v->GetStringLength());
    if (EqualsNoCase(s, "true")) return true;
    if (EqualsNoCase(s, "false")) return false;
    if (auto n = ParseInteger(s)) return *n != 0;
  }
  return false;
}

bool JsonBool(const TJSONObject& aObj, const char* aName) { return JsonBool(aObj.GetValue(aName)); }

// Numbers are written back by the rapidjson writer, so 5 gives "5" and 1.5 gives "1.5"; null,
// arrays and objects give "".
std::string JsonStr(const rapidjson::Value* v) {
  if (!v) return {};
  if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
  if (v->IsBool()) return v->GetBool() ? "true" : "false";
  if (v->IsNumber()) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v->Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
  }
  return {};
}

// Accepts int64 numbers, whole doubles inside int32 range and integer strings, then gives 0 for
// anything outside int32. So 3.0 gives 3, 3.5 gives 0, "42" gives 42 and 3000000000 gives 0.
int32_t JsonInt(const rapidjson::Value* v) {
  if (!v) return 0;
  std::optional<int64_t> n;
  if (v->IsInt64()) {
    n = v->GetInt64();
  } else if (v->IsDouble()) {
    double d = v->GetDouble();
    if (d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max() &&
        d == static_cast<double>(static_cast<int64_t>(d)))
      n = static_cast<int64_t>(d);
  } else if (v->IsString()) {
    n = ParseInteger(std::string_view(v->GetString(), v->GetStringLength()));
  }
  if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(*n);
}

// Writes only the four profile strings, with keys spelled exactly as PetFromJson reads them; the
// IQ, ranking, experience, energy and level members that PetFromJson reads are not written.
std::string PetToJson(const IPet& aPet) {
  if (!aPet) return {};
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  auto pair = [&w](const char* name, const std::string& value) {
    w.Key(name);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  };
  w.StartObject();
  pair("NikeName", aPet->Name());
  pair("MotherLan", aPet->MotherLang());
  pair("ExpertLan", aPet->ExpertLang());
  pair("Specialty", aPet->Specialty());
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize());
}

// Absent or unconvertible members become "" or 0, so an empty object still gives a pet with every
// field blank; only unparsable text or a non-object gives null.
IPet PetFromJson(const std::string& aText) {
  std::unique_ptr<TJSONValue> parsed = TJSONValue::ParseJSONValue(aText);
  if (!parsed || !parsed->IsObject()) return nullptr;
  const rapidjson::Value& j = parsed->Doc();
  auto pet = std::make_shared<TPet>();
  pet->SetName(JsonStr(Member(j, "NikeName")));
  pet->SetMotherLang(JsonStr(Member(j, "MotherLan")));
  pet->SetExpertLang(JsonStr(Member(j, "ExpertLan")));
  pet->SetSpecialty(JsonStr(Member(j, "Specialty")));
  pet->SetKnowleageIQ(JsonInt(Member(j, "IQ_Knowleage")));
  pet->SetSpecialtyIQ(JsonInt(Member(j, "IQ_specialty")));
  pet->SetKillIQ(JsonInt(Member(j, "IQ_Kill")));
  pet->SetSumIQ(JsonInt(Member(j, "IQ_Sum")));
  pet->SetRanking(JsonInt(Member(j, "Ranking")));
  pet->SetEmpirical(JsonInt(Member(j, "Exp")));
  pet->SetEnergy(JsonInt(Member(j, "Energy")));
  pet->SetLevel(JsonInt(Member(j, "Level")));
  return pet;
}

// Only a null reply stores an error. A reply whose "success" reads false returns false and leaves
// the slot untouched, and aOnData runs only when "success" is true and "data" exists.
bool CheckResult(const IArcWarpper<TJSONObject>& aReply,
                 const std::function<void(const rapidjson::Value&)>& aOnData, PtrError aError) {
  if (!aReply) {
    TError::SetError(aError, TError::New(ERR_RESULT, std::string("返回结果错误")));
    return false;
  }
  const TJSONObject& reply = aReply->O();
  bool success = JsonBool(reply, "success");
  if (success && aOnData) {
    if (const rapidjson::Value* data = reply.GetValue("data")) aOnData(*data);
  }
  return success;
}

}  // namespace uBizConfigServerDetail

TServiceOpertion::TServiceOpertion() : FService(std::make_unique<TServerAccess>()) {}

TServiceOpertion::~TServiceOpertion() = default;

void TServiceOpertion::SetServerUrl(const std::string& aUrl) { FService->SetActionUrl(aUrl); }

// Returns a copy taken under the lock, so a caller never sees a half-replaced tag.
std::string TServiceOpertion::Tag() const {
  std::lock_guard lock(FTagLock);
  return FTag;
}

// The GUID is made before the lock is taken, so generation (which can raise) does not hold
// FTagLock; if it raises, FTag keeps its old value.
std::string TServiceOpertion::SwapInNewTag() {
  std::string tag = NewGuidStr();
  std::lock_guard lock(FTagLock);
  FTag = tag;
  return tag;
}

// The tag is replaced before the request, and the reply and its error are discarded, so a failed
// announce still leaves the new tag in use.
void TServiceOpertion::InitService() {
  std::string tag = SwapInNewTag();
  std::string reply;
  FService->StringHttpQueryByAction(kActionAnnounce, {"utag", tag}, kTimeOut, TEncoding::UTF8(), reply, nullptr);
}

void TServiceOpertion::UnLogin() { InitService(); }

// A missing reply reads as false, the same as an account that does not exist.
bool TServiceOpertion::ExistAccount(const std::string& aName) {
  auto reply = FService->JsonHttpQuery(kActionExists, {"account", aName, "utag", Tag()}, kTimeOut, nullptr);
  return reply && JsonBool(reply->O(), "success");
}

bool TServiceOpertion::SendCode(const std::string& aName) {
  // Uses op "1" on the code action; VerifyCode uses op "2" on the same action with the code added.
  auto reply = FService->JsonHttpQuery(kActionCode, {"op", "1", "mobile", aName, "utag", Tag()}, kTimeOut, nullptr);
  return reply && CodeIsY(reply->O());
}

bool TServiceOpertion::VerifyCode(const std::string& aName, const std::string& aCode) {
  auto reply = FService->JsonHttpQuery(kActionCode, {"op", "2", "code", aCode, "mobile", aName, "utag", Tag()},
                                       kTimeOut, nullptr);
  return reply && CodeIsY(reply->O());
}

// aErrorStr is cleared first, so it stays empty on success and on a missing reply; only a reply
// whose "success" reads false fills it from "err".
bool TServiceOpertion::RegAccount(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                                  std::string& aErrorStr) {
  aErrorStr.clear();
  auto reply = FService->JsonHttpQuery(
      kActionRegister, {"op", "1", "uName", aName, "uPwd", aPwd, "code", aCode, "utag", Tag()}, kTimeOut, nullptr);
  if (!reply) return false;
  bool success = JsonBool(reply->O(), "success");
  if (!success) aErrorStr = Str(reply->O(), "err");
  return success;
}

// Unlike RegAccount, success here means "code" is exactly "y", and the reason comes from "errMsg".
bool TServiceOpertion::ResetPassword(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                                     std::string& aErrorStr) {
  aErrorStr.clear();
  auto reply = FService->JsonHttpQuery(
      kActionResetPwd, {"op", "1", "uName", aName, "uPwd", aPwd, "code", aCode, "utag", Tag()}, kTimeOut, nullptr);
  if (!reply) return false;
  bool success = CodeIsY(reply->O());
  if (!success) aErrorStr = Str(reply->O(), "errMsg");
  return success;
}

// aAccount is reset before the request, so a failed login leaves no stale fields; the debug line
// masks the reply text and is built only when debug logging is on.
bool TServiceOpertion::Login(const std::string& aName, const std::string& aPwd, TAccount& aAccount) {
  aAccount = TAccount{};
  auto reply = FService->JsonHttpQuery(
      kActionLogin, {"op", "1", "client", "1", "uName", aName, "uPwd", aPwd, "utag", Tag()}, kTimeOut, nullptr);
  if (!reply) return false;
  const TJSONObject& json = reply->O();
  if (TLog::Enabled(lolDebug))
    TLog::O(lolDebug, Format("LogJson:%s ", {uVornServerDetail::LogExcerpt(
                                                 uVornServerDetail::MaskReplyText(json.ToString()))}));
  // Only "rs" equal to exactly "y" counts; the tag stored in aAccount is the reply's "utag", not
  // Tag().
  if (!IsY(json, "rs")) return false;
  aAccount.UserName = aName;
  aAccount.Pwd = aPwd;
  aAccount.Tag = Str(json, "utag");
  aAccount.UId = Str(json, "uid");
  aAccount.TermToken = Str(json, "term_token");
  return true;
}

// The reply and any error of this call are dropped.
void TServiceOpertion::StatUsersPetData(const std::string& aTag) {
  FService->JsonHttpQuery(kActionPetStat, {"utag", aTag}, kTimeOut, nullptr);
}

// Makes two requests: the statistics call, whose result is ignored, then the read, whose reply
// goes through CheckResult with reader as aOnData.
IPet TServiceOpertion::GetPet(const std::string& aTag, PtrError aError) {
  TLog::MEnter(lolDebug, "获取宠物信息");
  StatUsersPetData(aTag);
  auto reply = FService->JsonHttpQuery(kActionGetPet, {"utag", aTag}, kTimeOut, aError);
  IPet pet;
  // Runs only inside CheckResult when "success" is true; an empty or missing "petinfo" leaves pet
  // null without setting an error.
  auto reader = [&pet, aError](const rapidjson::Value& aData) {
    try {
      if (TLog::Enabled(lolDebug)) TLog::O(lolDebug, "PetInfo:" + uVornServerDetail::LogExcerpt(JsonText(aData)));
      std::string info = JsonStr(Member(aData, "petinfo"));
      if (!info.empty()) pet = PetFromJson(info);
    } catch (const std::exception& e) {
      // A record read only part-way is no pet.
      pet = nullptr;
      TError::SetError(aError, TError::New(ERR_SERVER, Format("解析Json文件出错，原因：%s", {e.what()})));
    }
  };
  // A false "success" discards whatever pet holds; a true one after a parse failure yields the
  // null set in the catch.
  IPet result = CheckResult(reply, reader, aError) ? pet : nullptr;
  TLog::MExit(lolDebug, "结束宠物获取");
  return result;
}

// The catch turns any exception from building the body or making the request into ERR_SERVER and
// false.
bool TServiceOpertion::SavePet(const std::string& aTag, const IPet& aPet, PtrError aError) {
  try {
    auto reply = FService->JsonHttpQuery(kActionSetPet, {"utag", aTag, "petinfo", PetToJson(aPet)}, kTimeOut, aError);
    if (!reply) return false;
    const TJSONObject& json = reply->O();
    // A reply without "success" counts as saved; only a present member that reads false fails,
    // with the reply's "msg" as the message.
    if (json.GetValue("success") && !JsonBool(json, "success")) {
      TError::SetError(aError, TError::New(ERR_SERVER, Str(json, "msg")));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    TError::SetError(aError, TError::New(ERR_SERVER, e));
    return false;
  }
}
