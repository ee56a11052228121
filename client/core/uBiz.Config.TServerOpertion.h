// uBiz.Config.TServerOpertion: the client's web API client. Each operation
// is one form-encoded POST (two for reading the pet) through TServerAccess
// with a 20-second time-out and its retry rules, then a test of a few
// members of the JSON reply.
//
// Thread-safety: operations may run on several threads at once (each
// request has its own transfer); the client tag is swapped under a lock.
// Network and HTTP failures never raise out of these operations.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "rapidjson/document.h"
#include "rtl/Json.h"
#include "uBiz.Pet.TPet.h"
#include "uVorn.Arc.h"
#include "uVorn.Error.TError.h"
#include "uVorn.Server.h"

using kestrin::platform::TJSONValue;
using kestrin::platform::TJSONObject;

class TServiceOpertion;
using IServiceOpertion = std::shared_ptr<TServiceOpertion>;

class TServiceOpertion final : public TArcObject {
 public:
  TServiceOpertion();
  ~TServiceOpertion() override;

  TServiceOpertion& O() { return *this; }
  // The web API's base address (gains a trailing "/").
  void SetServerUrl(const std::string& aUrl);
  // The client tag: a 36-character upper-case GUID; empty before InitService.
  std::string Tag() const;

  // Makes a new client tag and announces it; the reply is ignored and the
  // new tag stays even when the request fails. Raises "无法生成 GUID" when
  // no GUID can be made.
  void InitService();
  // Does exactly what InitService does (a logged-out client gets a new tag).
  void UnLogin();

  // "success" of the account check: true when the account exists.
  bool ExistAccount(const std::string& aName);
  // True when the reply's "code" is exactly "y".
  bool SendCode(const std::string& aName);
  bool VerifyCode(const std::string& aName, const std::string& aCode);
  // aPwd: Base64 of the password. On failure aErrorStr gets the server's
  // reason ("err" / "errMsg"), empty when it gave none.
  bool RegAccount(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                  std::string& aErrorStr);
  bool ResetPassword(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                     std::string& aErrorStr);
  // True when "rs" is exactly "y"; aAccount is emptied first and filled only
  // then.
  bool Login(const std::string& aName, const std::string& aPwd, TAccount& aAccount);

  // The pet of the account with tag aTag, or null: when the reply is missing
  // (ERR_RESULT "返回结果错误" in the slot), when "success" is not true or the
  // pet record is missing or empty (no error), or when the record cannot be
  // read (ERR_SERVER "解析Json文件出错，原因：..." in the slot).
  IPet GetPet(const std::string& aTag, PtrError aError = nullptr);
  // Saves the four profile strings of aPet. True only when the server
  // answered with a JSON object that does not report "success" false; on
  // failure the slot holds the HTTP layer's error or ERR_SERVER with the
  // server's "msg".
  bool SavePet(const std::string& aTag, const IPet& aPet, PtrError aError = nullptr);

 private:
  void StatUsersPetData(const std::string& aTag);
  std::string SwapInNewTag();

  std::unique_ptr<TServerAccess> FService;
  mutable std::mutex FTagLock;
  std::string FTag;
};

// The unit's own steps, reachable for tests.
namespace uBizConfigServerDetail {

inline constexpr int kTimeOut = 20;

// The pet JSON of the four string members, compact, "" for a null pet.
std::string PetToJson(const IPet& aPet);
// The pet of a pet JSON text; null when the text is not a JSON object.
IPet PetFromJson(const std::string& aText);

// Member readers with the run-time library's conversions: absent or
// unconvertible members read as false, "" and 0.
bool JsonBool(const TJSONObject& aObj, const char* aName);
bool JsonBool(const rapidjson::Value* aValue);
std::string JsonStr(const rapidjson::Value* aValue);
int32_t JsonInt(const rapidjson::Value* aValue);
const rapidjson::Value* Member(const rapidjson::Value& aObj, const char* aName);

// The reply test of the pet read: no reply stores ERR_RESULT and gives false;
// otherwise "success", calling aOnData with "data" when it is true and there.
bool CheckResult(const IArcWarpper<TJSONObject>& aReply,
                 const std::function<void(const rapidjson::Value&)>& aOnData, PtrError aError);

}  // namespace uBizConfigServerDetail
