// The stand-in web API and statistics services: real state behind the
// actions the desktop client calls, with no socket in sight (webapi_server.h
// puts it on HTTP). Thread-safe: every public call takes the one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "form.h"

namespace standin {

struct Reply {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
};

// One usage-statistics record as it arrived.
struct StatRecord {
  std::string service;  // "kestrin" (service A) or "delvor" (service B)
  Pairs pairs;          // form pairs in the order they were sent
};

class WebApi {
 public:
  // codesFile: where the verification codes are kept ("<account> <code>"
  // lines, mode 0600), rewritten on every new code; empty keeps them in
  // memory only. An account name with a control character gets no code.
  // log: where codes, statistics records and requests are reported; may be
  // null.
  WebApi(std::string codesFile, std::ostream* log);

  // Adds an account with a plain password (the client sends the Base64 of
  // its UTF-8 bytes, so that is what is stored, hashed).
  void AddAccount(const std::string& name, const std::string& password);

  // path: the request path without the query; query and body decoded.
  Reply Post(std::string_view path, const Form& query, std::string_view body);
  Reply Get(std::string_view path, const Form& query);

  // Views for tests and the operator.
  std::optional<std::string> CodeFor(const std::string& account) const;
  std::vector<StatRecord> Statistics() const;
  std::vector<std::string> AnnouncedTags() const;
  std::optional<std::string> PetOf(const std::string& account) const;
  bool IsSession(const std::string& tag) const;

 private:
  struct Account {
    std::string pwdHash;  // SHA-256 of the Base64 password, hex
    std::string uid;
    std::string pet;      // pet JSON text
  };

  Reply Announce(const Form& form);
  Reply CheckAccount(const Form& form);
  Reply SendCheckCode(const Form& form);
  Reply Register(const Form& form);
  Reply EditPassword(const Form& form);
  Reply Login(const Form& form);
  Reply PetStat(const Form& form);
  Reply GetPetInfo(const Form& form);
  Reply SetPetInfo(const Form& form);
  Reply Statistic(const char* service, std::string_view body);
  Reply Page(std::string_view path, const Form& query);

  bool TakeCode(const std::string& account, const std::string& code);
  void SaveCodes() const;
  const Account* SessionAccount(const std::string& tag) const;

  std::string codesFile_;
  std::ostream* log_;
  mutable std::mutex mu_;
  std::map<std::string, Account> accounts_;
  std::map<std::string, std::string> sessions_;  // utag -> account name
  std::map<std::string, std::string> codes_;     // account -> pending code
  std::vector<std::string> announced_;
  std::vector<StatRecord> stats_;
  uint32_t nextUid_ = 10001;
};

// Helpers shared with the pages and the tests.
Reply NotFound();
std::string TrimSlashes(std::string_view path);
std::string Sha256Hex(std::string_view data);
std::string Base64(std::string_view data);
std::string RandomHex(size_t digits);
// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text);
// Control characters and backslashes as \xNN: any text on one log line.
std::string LogSafe(std::string_view text);

}  // namespace standin
