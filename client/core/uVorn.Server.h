// uVorn.Server: the client's only HTTP access layer.
//
// Every call to the web API and to the two statistics services is a
// form-encoded POST through a TServerAccess: a read time-out per attempt,
// a retry loop bounded by four attempts and a time budget, checks on the
// reply, and every network or HTTP failure turned into an error code
// (uVorn.Error.ErrorCode.h). No request operation lets an exception out for a
// failed exchange: failure is a null (or false) result plus an error in the
// caller's optional slot, following the protocol of uVorn.Error.TError.h.
//
// Transport is libcurl (platform/http): one easy handle per attempt, no
// connection reused between attempts, certificate checks on, a connect
// time-out of aTimeOut seconds, the read time-out as "no byte for aTimeOut
// seconds", and aTimeOut seconds as the deadline of the whole attempt (a
// reply that drips in ends as a read time-out), so no request outlives its
// budget by more than one attempt. Redirects are followed only within the same scheme,
// host and port, or to https elsewhere without re-posting the body.
//
// The debug log shows each request as "<url>&<body>" and each reply, with
// the values of the form fields uPwd, utag and code and of the reply members
// "term_token" and "utag" replaced by a fixed mask, each line cut to 64 KiB.
//
// Thread-safe: a TServerAccess keeps no per-request state, so several
// threads may run requests through one object at once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Json.h"
#include "uVorn.Arc.h"
#include "uVorn.Error.TError.h"

using kestrin::platform::TJSONObject;
using kestrin::platform::TJSONValue;

namespace kestrin::platform {
struct HttpRequest;
}

// A text encoding for decoding reply bodies into the client's UTF-8 text.
class TEncoding {
 public:
  virtual ~TEncoding() = default;
  // The text of aBytes as UTF-8; raises Exception when they cannot be decoded.
  virtual std::string GetString(std::string_view aBytes) const = 0;
  // UTF-8: valid text as it stands, each invalid sequence as U+FFFD.
  static const TEncoding* UTF8();
};

// The reply stream handed out by THttpQueryResult::AsStream.
using TStream = std::iostream;

class THttpQueryResult;
using IHttpQueryResult = std::shared_ptr<THttpQueryResult>;

// One reply: status, body and (for downloads) the file name.
class THttpQueryResult final : public TArcObject {
 public:
  THttpQueryResult();

  THttpQueryResult& O() { return *this; }
  int ResponseCode() const { return FResponseCode; }
  // The body stream; null after AsStream.
  TStream* Stream() const { return FStream.get(); }
  const std::string& FileName() const { return FFileName; }

  // FileName <- what follows the first "filename=" in aFileName (a
  // Content-Disposition value), at most 10,000 characters, as it stands;
  // empty when there is no "filename=".
  void SetFileName(const std::string& aFileName);
  // The whole body decoded with aEncode (UTF-8 when null). Must not be
  // called after AsStream.
  std::string AsString(const TEncoding* aEncode) const;
  // Hands the body over, rewound, in an owning holder; a second call raises
  // "已经 AsStream 过了".
  IArcWarpper<TStream> AsStream();

 private:
  friend class TServerAccess;
  void SetResponseCode(int aCode) { FResponseCode = aCode; }
  void SetBody(std::string aBody);

  std::unique_ptr<std::stringstream> FStream;
  int FResponseCode = 0;
  std::string FFileName;
};

class TServerAccess {
 public:
  TServerAccess() = default;
  TServerAccess(const TServerAccess&) = delete;
  TServerAccess& operator=(const TServerAccess&) = delete;

  // Base address to which actions are appended; a non-empty value gains a
  // trailing "/" when it lacks one.
  std::string ActionUrl() const;
  void SetActionUrl(const std::string& Value);

  // aParams: name, value, name, value...; an odd last element is ignored.
  // aTimeOut: seconds. Statuses of 400 and more fail with ERR_SERVER and
  // exception information; a read time-out with ERR_SERVER_TIMEOUT and
  // class name "EIdReadTimeout"; with aIgnoreResponseCode false any other
  // status but 200 fails with ERR_SERVER.
  IHttpQueryResult HttpQueryOnce(const std::string& aUrl, const std::vector<std::string>& aParams,
                                 int aTimeOut, bool aIgnoreResponseCode, PtrError aError = nullptr);
  // Up to four attempts, 217 ms apart, while aTimeOut seconds last; an
  // attempt that fails after the budget is spent ends with
  // ERR_SERVER_TIMEOUT. Errors of earlier attempts stay in the slot even
  // when a later one succeeds. Once the program's end has begun
  // (rtl/ProgramEnd.h) the attempt under way is cut off and none follows.
  IHttpQueryResult HttpQuery(const std::string& aUrl, const std::vector<std::string>& aParams,
                             int aTimeOut, bool aIgnoreResponseCode, PtrError aError = nullptr);
  IHttpQueryResult HttpQuery(const std::string& aUrl, const std::vector<std::string>& aParams,
                             int aTimeOut, PtrError aError = nullptr);

  // The reply as text (any content, an empty one included, is a success).
  bool StringHttpQueryByUrl(const std::string& aUrl, const std::vector<std::string>& aParams,
                            int aTimeOut, const TEncoding* aEncoding, std::string& aString,
                            PtrError aError = nullptr);
  bool StringHttpQueryByAction(const std::string& aAction, const std::vector<std::string>& aParams,
                               int aTimeOut, const TEncoding* aEncoding, std::string& aString,
                               PtrError aError = nullptr);

  // The reply as a JSON object; an empty reply, a page beginning with
  // "<html>" or anything but a JSON object fails with ERR_SERVER_NOT_JSON.
  IArcWarpper<TJSONObject> JsonHttpQueryByUrl(const std::string& aUrl,
                                              const std::vector<std::string>& aParams,
                                              int aTimeOut, PtrError aError = nullptr);
  IArcWarpper<TJSONObject> JsonHttpQuery(const std::string& aAction,
                                         const std::vector<std::string>& aParams, int aTimeOut,
                                         PtrError aError = nullptr);

  // Multipart POST of one part "file" holding the rest of aStream, sent
  // under aFileName. No retry.
  IHttpQueryResult Upload(const std::string& aUrl, const std::string& aFileName, std::istream& aStream,
                          int aTimeOut, PtrError aError = nullptr);
  IArcWarpper<TJSONObject> JsonUpload(const std::string& aAction, const std::string& aFileName,
                                      std::istream& aStream, int aTimeOut, PtrError aError = nullptr);
  // Sends the local file under aFileName (aLocalFileName when empty); a file
  // that cannot be opened raises EFOpenError.
  IArcWarpper<TJSONObject> JsonUpload(const std::string& aAction, const std::string& aFileName,
                                      const std::string& aLocalFileName, int aTimeOut,
                                      PtrError aError = nullptr);

  // GET; 404 fails with ERR_SERVER_NOT_FOUND, any other status but 200 with
  // ERR_SERVER_STATUS. No retry.
  IHttpQueryResult Download(const std::string& aUrl, int aTimeOut, PtrError aError = nullptr);
  IArcWarpper<TStream> StreamDownload(const std::string& aUrl, int aTimeOut, PtrError aError = nullptr);

 private:
  struct TReplyRules;
  // One exchange of any kind: the transport failures and statuses that
  // aRules names become errors, the rest is the reply.
  static IHttpQueryResult Exchange(const kestrin::platform::HttpRequest& aRequest, const TReplyRules& aRules,
                                   PtrError aError);

  mutable std::mutex FLock;  // guards FActionUrl
  std::string FActionUrl;
};

// The unit's own steps, reachable for tests.
namespace uVornServerDetail {

// What masked values are written as in log lines.
inline constexpr const char* kLogMask = "******";
inline constexpr int kAttempts = 4;
inline constexpr int kRetryPauseMs = 217;

// The value URL-encoded: A-Z a-z 0-9 and ! $ ' ( ) * - . @ _ as they are,
// space as "+", every other byte of the UTF-8 text as "%XX" (upper case).
std::string UrlEncode(std::string_view aValue);
// "name=value&..." from the complete pairs of aParams, values encoded.
std::string FormBody(const std::vector<std::string>& aParams);
// The same with the values of uPwd, utag and code masked, for the log.
std::string MaskedFormBody(const std::vector<std::string>& aParams);
// aText with the values of the JSON members "term_token" and "utag" (at any
// depth, however their names are escaped; a whole object or array value
// included) replaced by the mask. Text that is not JSON, or is cut short,
// is masked as far as it reads like JSON.
std::string MaskReplyText(std::string_view aText);
// aUrl with the values of the query fields that either of the two above
// masks (uPwd, utag, code, term_token; the name however it is
// percent-encoded) replaced by the mask, for the log; the rest as it is.
std::string MaskedAddress(std::string_view aUrl);
// Longest text written into one log line for a request or a reply.
inline constexpr size_t kLogExcerptBytes = 64 * 1024;
// aText when it fits kLogExcerptBytes; otherwise its first bytes (ending on
// a character boundary) and a note of its full length.
std::string LogExcerpt(std::string_view aText);

}  // namespace uVornServerDetail
