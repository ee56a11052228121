/*
 * Talks to the server over HTTP and turns every outcome into either a result or a stored error
 * code, following the TError protocol. Each request kind (form POST, file upload, GET download)
 * fills an HttpRequest and a TReplyRules, then calls Exchange. Exchange runs the transfer and,
 * unless the rules say otherwise, raises transport failures and statuses of 400 and more as
 * exceptions, then catches them and maps them to codes. HttpQuery repeats the form POST within a
 * time budget. The String and Json helpers read the reply as text or as a JSON object, and add a
 * general code only when no more precise one was stored. The uVornServerDetail helpers build form
 * bodies and mask credentials in URLs, bodies and JSON replies before they reach the debug log.
 */
#include "uVorn.Server.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "http/HttpExchange.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/ProgramEnd.h"
#include "uLog.h"
#include "utf.h"
#include "uVorn.Arc.Inner.h"

using kestrin::platform::Exception;
using kestrin::platform::Format;

using kestrin::platform::HttpExchange;
using kestrin::platform::HttpRequest;
using kestrin::platform::HttpResponse;

namespace uVornServerDetail {
namespace {

// Letters, digits and these ten punctuation marks go out as they are; UrlEncode sends a space as
// "+" and every other byte as %XX.
bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '@': case '_':
      return true;
    default:
      return false;
  }
}

// Exact, case-sensitive names; MaskedAddress also checks decoded query names with it.
bool IsMaskedField(const std::string& aName) {
  // Passwords, session tags and verification codes are credentials.
  return aName == "uPwd" || aName == "utag" || aName == "code";
}

// Reads aParams as name, value pairs, and a trailing name without a value is dropped because the
// loop needs i + 1 in range. Names are appended unencoded. Example: {"uId","a b","uPwd","x"} gives
// "uId=a+b&uPwd=x", or with aMasked "uId=a+b&uPwd=" followed by kLogMask.
std::string Body(const std::vector<std::string>& aParams, bool aMasked) {
  std::string body;
  for (size_t i = 0; i + 1 < aParams.size(); i += 2) {
    if (i > 0) body += '&';
    body += aParams[i];
    body += '=';
    body += aMasked && IsMaskedField(aParams[i]) ? kLogMask : UrlEncode(aParams[i + 1]);
  }
  return body;
}

// The four whitespace characters JSON allows between tokens.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Compared with the decoded key, so any escape spelling of these names still matches.
bool IsMaskedMember(std::string_view aName) { return aName == "term_token" || aName == "utag"; }

// The position of the quote that closes the string opening at aText[aQuote],
// or aText.size() when it is not closed.
size_t StringEnd(std::string_view aText, size_t aQuote) {
  size_t p = aQuote + 1;
  while (p < aText.size() && aText[p] != '"') p += aText[p] == '\\' ? 2 : 1;
  // A backslash as the last character steps p past the end; min keeps the result at aText.size().
  return std::min(p, aText.size());
}

// Returns -1 for a non-hex character; callers stop or reject on it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a JSON string's content with its escapes resolved; a \u
// escape beyond ASCII becomes U+FFFD, which no masked name holds.
std::string DecodedString(std::string_view aBody) {
  std::string out;
  for (size_t i = 0; i < aBody.size(); ++i) {
    char c = aBody[i];
    // A lone backslash at the very end is copied as it is.
    if (c != '\\' || i + 1 >= aBody.size()) {
      out += c;
      continue;
    }
    char e = aBody[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        int code = 0;
        size_t k = 0;
        for (; k < 4 && i + 1 + k < aBody.size(); ++k) {
          int d = HexDigit(aBody[i + 1 + k]);
          if (d < 0) break;
          code = code * 16 + d;
        }
        i += k;
        if (k == 4 && code < 0x80) out += static_cast<char>(code);
        else out += "\xEF\xBF\xBD";
        break;
      }
      default: out += e;  // \" \\ \/ and anything else stand for themselves
    }
  }
  return out;
}

// One past the JSON value that begins at aText[aStart] (a string, an object
// or array with all it holds, or a bare word), at most aText.size().
size_t ValueEnd(std::string_view aText, size_t aStart) {
  const size_t n = aText.size();
  if (aStart >= n) return n;
  // A string ends one past its closing quote.
  if (aText[aStart] == '"') return std::min(StringEnd(aText, aStart) + 1, n);
  if (aText[aStart] == '{' || aText[aStart] == '[') {
    // Both bracket kinds share one depth counter, and quoted text is skipped whole. Example: in
    // {"a":[1,"}"]} the depth goes 1, 2, the "}" inside the string is skipped, "]" gives 1, and
    // "}" gives 0 and ends the value.
    size_t depth = 0;
    for (size_t p = aStart; p < n; ++p) {
      char c = aText[p];
      // StringEnd leaves p on the closing quote; the loop's ++p then moves past it.
      if (c == '"') p = StringEnd(aText, p);
      else if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) return p + 1;
    }
    // An unclosed object or array runs to the end of the text.
    return n;
  }
  // A bare word such as a number, true or null runs up to the next delimiter or whitespace.
  size_t p = aStart;
  while (p < n && aText[p] != ',' && aText[p] != '}' && aText[p] != ']' && !IsJsonSpace(aText[p])) ++p;
  return p;
}

// A query field's name as the server reads it: "+" a space, "%XX" the byte.
std::string PercentDecoded(std::string_view aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    // high needs two characters after i, and low is read only when high is valid, so aText[i + 2]
    // is always in range. Example: "%75tag" decodes to "utag".
    const int high = i + 2 < aText.size() ? HexDigit(aText[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(aText[i + 2]) : -1;
    if (aText[i] == '%' && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      // A "%" without two hex digits after it is kept literally.
      out += aText[i] == '+' ? ' ' : aText[i];
    }
  }
  return out;
}

}  // namespace

// Reserves the worst case of three characters per byte. Example: "a b/" becomes "a+b%2F".
std::string UrlEncode(std::string_view aValue) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(aValue.size() * 3);
  for (unsigned char c : aValue) {
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// FormBody is what gets sent; MaskedFormBody only feeds the debug log.
std::string FormBody(const std::vector<std::string>& aParams) { return Body(aParams, false); }

std::string MaskedFormBody(const std::vector<std::string>& aParams) { return Body(aParams, true); }

std::string MaskReplyText(std::string_view aText) {
  // One pass over the text as JSON tokens. Every string is read to its end
  // and decoded, so a key is recognised however the reply spells it
  // ("\u0075tag" is "utag") and a key-like text inside a value is not one.
  std::string out;
  out.reserve(aText.size());
  // Unmasked stretches are not copied character by character; they are appended in bulk from pos
  // when a masked value or the end is reached.
  size_t pos = 0;  // aText[..pos) is in out
  size_t p = 0;
  const size_t n = aText.size();
  while (p < n) {
    if (aText[p] != '"') {
      ++p;
      continue;
    }
    // end is the closing quote, so the key's raw content lies strictly between p and end.
    size_t end = StringEnd(aText, p);
    bool secret = IsMaskedMember(DecodedString(aText.substr(p + 1, end - p - 1)));
    end = std::min(end + 1, n);
    size_t q = end;
    while (q < n && IsJsonSpace(aText[q])) ++q;
    // Only a string followed by ":" is a key. A matching string used as a value, or a string at
    // the end of the text, is left as it is.
    if (!secret || q >= n || aText[q] != ':') {
      p = end;
      continue;
    }
    ++q;
    while (q < n && IsJsonSpace(aText[q])) ++q;
    // Copies everything up to the value, including the key, the colon and the spaces, then
    // replaces the value of any type with the quoted mask. Example: {"utag": 12} becomes {"utag":
    // "…"} with kLogMask between the quotes.
    out.append(aText.substr(pos, q - pos));
    out += '"';
    out += kLogMask;
    out += '"';
    // Scanning resumes after the masked value, so strings inside a masked object or array are not
    // examined.
    pos = p = ValueEnd(aText, q);
  }
  // With no masked member, the output equals the input.
  out.append(aText.substr(pos));
  return out;
}

// A URL without "?" is returned unchanged. A fragment after "#" is left out of the scan and copied
// back unchanged at the end.
std::string MaskedAddress(std::string_view aUrl) {
  const size_t query = aUrl.find('?');
  if (query == std::string_view::npos) return std::string(aUrl);
  const size_t end = std::min(aUrl.find('#', query), aUrl.size());
  std::string out(aUrl.substr(0, query + 1));
  // p <= end lets an empty last field be visited. Example: "a?x=1&" yields "x=1", then an empty
  // field, and comes out as "a?x=1&".
  for (size_t p = query + 1; p <= end;) {
    const size_t next = std::min(aUrl.find('&', p), end);
    const std::string_view field = aUrl.substr(p, next - p);
    const size_t eq = field.find('=');
    // A field without "=" has no name and is copied whole; the name is percent-decoded before the
    // check, so "%75tag=…" is masked too.
    const std::string name = eq == std::string_view::npos ? std::string() : PercentDecoded(field.substr(0, eq));
    if (!name.empty() && (IsMaskedField(name) || IsMaskedMember(name))) {
      // Keeps the raw name and "=" and replaces only the value. Example: "h?uId=7&uPwd=x#f" gives
      // "h?uId=7&uPwd=" followed by kLogMask and then "#f".
      out.append(field.substr(0, eq + 1));
      out += kLogMask;
    } else {
      out.append(field);
    }
    if (next < end) out += '&';
    p = next + 1;
  }
  out.append(aUrl.substr(end));
  return out;
}

std::string LogExcerpt(std::string_view aText) {
  if (aText.size() <= kLogExcerptBytes) return std::string(aText);
  // aText[cut] is the first byte dropped; while it is a continuation byte (10xxxxxx), cut steps
  // back, so a character split by the limit is dropped whole. The full length is appended so the
  // log still shows the size.
  size_t cut = kLogExcerptBytes;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(aText[cut]) & 0xC0) == 0x80) --cut;
  return std::string(aText.substr(0, cut)) + "... (" + std::to_string(aText.size()) + " bytes in all)";
}

}  // namespace uVornServerDetail

using namespace uVornServerDetail;

// ---------------------------------------------------------------------------
// TEncoding

namespace {

// The only encoding defined here; every reply is read through it when no encoding is given.
class TUTF8Encoding final : public TEncoding {
 public:
  std::string GetString(std::string_view aBytes) const override {
    return kestrin::utf::Utf8Replacing(aBytes);
  }
};

// Monotonic milliseconds truncated to 32 bits. The value wraps, so callers compare unsigned
// differences, which stay right across a wrap.
uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Raised inside an attempt and turned into an error by its catch.
[[noreturn]] void RaiseTransportFailure(const HttpResponse& aResponse) {
  // Exchange matches on these class names: only "EIdReadTimeout" can become ERR_SERVER_TIMEOUT; a
  // connect time-out is ERR_SERVER.
  switch (aResponse.failure) {
    case HttpResponse::Failure::ReadTimeout:
      throw Exception("Read timed out. " + aResponse.failureMessage, "EIdReadTimeout");
    case HttpResponse::Failure::ConnectTimeout:
      throw Exception("Connect timed out. " + aResponse.failureMessage, "EIdConnectTimeout");
    case HttpResponse::Failure::RedirectRefused:
      throw Exception(aResponse.failureMessage, "ERedirectRefused");
    default:
      throw Exception(aResponse.failureMessage, "EHttpTransportError");
  }
}

// Uses the server's status line when one is given, otherwise e.g. "HTTP 503"; Exchange reports it
// as ERR_SERVER carrying this text.
[[noreturn]] void RaiseProtocolError(const HttpResponse& aResponse) {
  std::string line = aResponse.statusLine.empty() ? "HTTP " + std::to_string(aResponse.status)
                                                  : aResponse.statusLine;
  throw Exception(line, "EIdHTTPProtocolException");
}

// Only the first six characters are lower-cased and compared, so "<HTML>" counts as a page, while
// "<!DOCTYPE html>" goes on to the parse. Every failure stores ERR_SERVER_NOT_JSON through
// SetError, replacing any earlier error. The parsed value is wrapped and then cast to an object
// view, which keeps the wrapped value alive.
IArcWarpper<TJSONObject> ReplyAsJsonObject(const IHttpQueryResult& aReply, PtrError aError) {
  std::string text = aReply->AsString(TEncoding::UTF8());
  std::string head = text.substr(0, 6);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text.empty() || head == "<html>") return TError::SetErrorResult<IArcWarpper<TJSONObject>>(
      nullptr, aError, TError::New(ERR_SERVER_NOT_JSON));
  std::unique_ptr<TJSONValue> value = TJSONValue::ParseJSONValue(text);
  if (!value || !value->IsObject())
    return TError::SetErrorResult<IArcWarpper<TJSONObject>>(nullptr, aError, TError::New(ERR_SERVER_NOT_JSON));
  return TArc::Cast<TJSONValue, TJSONObject>(TArc::Wrap(std::move(value)));
}

}  // namespace

// A function-local static, built once on first call; the returned pointer stays valid for the rest
// of the program.
const TEncoding* TEncoding::UTF8() {
  static const TUTF8Encoding kUtf8;
  return &kUtf8;
}

// ---------------------------------------------------------------------------
// THttpQueryResult

THttpQueryResult::THttpQueryResult() : FStream(std::make_unique<std::stringstream>()) {}

void THttpQueryResult::SetBody(std::string aBody) { FStream->str(std::move(aBody)); }

// Takes at most 10000 characters after the first "filename=", quotes included; a header without it
// leaves the name empty. Example: "attachment; filename=a.png" gives "a.png".
void THttpQueryResult::SetFileName(const std::string& aFileName) {
  static const std::string kKey = "filename=";
  size_t at = aFileName.find(kKey);
  FFileName = at == std::string::npos ? std::string() : aFileName.substr(at + kKey.size(), 10000);
}

// Raises once AsStream has taken the buffer; a null encoding means UTF-8.
std::string THttpQueryResult::AsString(const TEncoding* aEncode) const {
  if (!FStream) throw Exception("已经 AsStream 过了");
  return (aEncode ? aEncode : TEncoding::UTF8())->GetString(FStream->str());
}

// Clears the error flags and rewinds both positions so the reader starts at byte 0. The buffer
// then moves into the returned holder, so this succeeds only once per result.
IArcWarpper<TStream> THttpQueryResult::AsStream() {
  if (!FStream) throw Exception("已经 AsStream 过了");
  FStream->clear();
  FStream->seekg(0);
  FStream->seekp(0);
  std::unique_ptr<TStream> taken = std::move(FStream);
  return TArc::Wrap(std::move(taken));
}

// ---------------------------------------------------------------------------
// The exchange: the one place where a transport failure or a status becomes
// an error code.

// How one kind of request reads the outcome of its exchange.
struct TServerAccess::TReplyRules {
  // Statuses of 400 and more fail as a protocol exception (ERR_SERVER with
  // its information), as the client has always reported them.
  bool StatusesRaise = true;
  // A read time-out fails with ERR_SERVER_TIMEOUT; without this every
  // exception is ERR_SERVER.
  bool TimeoutHasOwnCode = true;
  // The Content-Disposition file name is kept in the result.
  bool KeepsFileName = false;
  // The request line goes to the debug log before the exchange, and the
  // masked reply after it, each cut to an excerpt.
  bool Logged = false;
  std::string LoggedRequest;
  // The error code for the status of a reply that raised nothing; 0 keeps
  // the reply.
  std::function<uint32_t(long aStatus)> StatusError;
};

// Order matters: transport failure, then raised statuses, then the body, the code and the file
// name. StatusError is asked last, and any non-zero code it returns discards the filled result and
// stores that code.
IHttpQueryResult TServerAccess::Exchange(const HttpRequest& aRequest, const TReplyRules& aRules,
                                         PtrError aError) {
  try {
    auto result = std::make_shared<THttpQueryResult>();
    // The level is checked once, so either both the request line and the reply are logged or
    // neither is.
    bool logged = aRules.Logged && TLog::Enabled(lolDebug);
    if (logged) TLog::O(lolDebug, LogExcerpt(aRules.LoggedRequest));

    HttpResponse response = HttpExchange(aRequest);
    if (response.failure != HttpResponse::Failure::None) RaiseTransportFailure(response);
    if (aRules.StatusesRaise && response.status >= 400) RaiseProtocolError(response);
    result->SetBody(std::move(response.body));
    // The body is decoded and masked only when logging; for a download this decodes the whole body
    // as text.
    if (logged) TLog::O(lolDebug, LogExcerpt(MaskReplyText(result->AsString(TEncoding::UTF8()))));
    result->SetResponseCode(static_cast<int>(response.status));
    if (aRules.KeepsFileName) result->SetFileName(TEncoding::UTF8()->GetString(response.contentDisposition));
    if (uint32_t code = aRules.StatusError(response.status))
      return TError::SetErrorResult<IHttpQueryResult>(nullptr, aError, TError::New(code));
    return result;
  } catch (const Exception& e) {
    // Only the platform Exception carries a class name, so only it can yield ERR_SERVER_TIMEOUT,
    // and only when the rules allow it.
    bool timeout = aRules.TimeoutHasOwnCode && e.ClassName() == "EIdReadTimeout";
    return TError::SetErrorResult<IHttpQueryResult>(nullptr, aError,
                                                    TError::New(timeout ? ERR_SERVER_TIMEOUT : ERR_SERVER, e));
  } catch (const std::exception& e) {
    // Any other standard exception is ERR_SERVER.
    return TError::SetErrorResult<IHttpQueryResult>(nullptr, aError, TError::New(ERR_SERVER, e));
  }
}

// ---------------------------------------------------------------------------
// TServerAccess

std::string TServerAccess::ActionUrl() const {
  // Returns a copy taken under the lock, so a concurrent SetActionUrl cannot change it mid-read.
  std::lock_guard lock(FLock);
  return FActionUrl;
}

void TServerAccess::SetActionUrl(const std::string& Value) {
  std::string url = Value;
  if (!url.empty() && url.back() != '/') url += '/';
  std::lock_guard lock(FLock);
  FActionUrl = std::move(url);
}

IHttpQueryResult TServerAccess::HttpQueryOnce(const std::string& aUrl, const std::vector<std::string>& aParams,
                                              int aTimeOut, bool aIgnoreResponseCode, PtrError aError) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = aUrl;
  request.timeoutSeconds = aTimeOut;
  request.headers = {"Cache-Control: no-cache", "Content-Type: application/x-www-form-urlencoded"};
  request.body = FormBody(aParams);
  TReplyRules rules;
  rules.Logged = true;
  // The logged line is the masked URL and the masked body joined by "&". It is built only when
  // debug logging is on.
  if (TLog::Enabled(lolDebug)) rules.LoggedRequest = Format("%s&%s", {MaskedAddress(aUrl), MaskedFormBody(aParams)});
  // With aIgnoreResponseCode, any status below 400 is kept (400 and more still raise); otherwise
  // only 200 is kept.
  rules.StatusError = [aIgnoreResponseCode](long aStatus) {
    return aIgnoreResponseCode || aStatus == 200 ? 0u : ERR_SERVER;
  };
  return Exchange(request, rules, aError);
}

IHttpQueryResult TServerAccess::HttpQuery(const std::string& aUrl, const std::vector<std::string>& aParams,
                                          int aTimeOut, bool aIgnoreResponseCode, PtrError aError) {
  // Each failed attempt stores its own error through aError, replacing the previous one.
  uint32_t start = TickCount();
  // A negative time-out counts as 0, so the budget is spent after the first failure. Example:
  // aTimeOut 10 gives 10000 ms for all attempts together.
  uint32_t budget = static_cast<uint32_t>(std::max(aTimeOut, 0)) * 1000u;
  for (int attempt = 1;; ++attempt) {
    IHttpQueryResult result = HttpQueryOnce(aUrl, aParams, aTimeOut, aIgnoreResponseCode, aError);
    if (result) return result;
    // Checked only after a failure, so the budget never cuts an attempt short; once it is spent,
    // the last error becomes ERR_SERVER_TIMEOUT.
    if (static_cast<uint32_t>(TickCount() - start) >= budget)
      return TError::SetErrorResult<IHttpQueryResult>(nullptr, aError, TError::New(ERR_SERVER_TIMEOUT));
    // When the attempts run out within the budget, the last attempt's error stays. Between
    // attempts the loop pauses kRetryPauseMs and gives up early if the program is ending.
    if (attempt == kAttempts) return nullptr;
    // At the program's end the next attempt would be cut off at once.
    if (!kestrin::platform::SleepUnlessProgramEnds(std::chrono::milliseconds(kRetryPauseMs))) return nullptr;
  }
}

// Only a status of 200 is kept.
IHttpQueryResult TServerAccess::HttpQuery(const std::string& aUrl, const std::vector<std::string>& aParams,
                                          int aTimeOut, PtrError aError) {
  return HttpQuery(aUrl, aParams, aTimeOut, false, aError);
}

// aString is cleared first, so it is empty on every failure. A failed query keeps its precise
// error; ERR_SERVER is added only when aError is given and still null.
bool TServerAccess::StringHttpQueryByUrl(const std::string& aUrl, const std::vector<std::string>& aParams,
                                         int aTimeOut, const TEncoding* aEncoding, std::string& aString,
                                         PtrError aError) {
  aString.clear();
  IHttpQueryResult reply = HttpQuery(aUrl, aParams, aTimeOut, aError);
  if (!reply) {
    TError::SetErrorIfNil(aError, TError::New(ERR_SERVER));
    return false;
  }
  try {
    aString = reply->AsString(aEncoding ? aEncoding : TEncoding::UTF8());
    return true;
  } catch (const std::exception& e) {
    TError::SetError(aError, TError::New(ERR_SERVER_NOT_JSON, e));
    return false;
  }
}

bool TServerAccess::StringHttpQueryByAction(const std::string& aAction, const std::vector<std::string>& aParams,
                                            int aTimeOut, const TEncoding* aEncoding, std::string& aString,
                                            PtrError aError) {
  aString.clear();
  return StringHttpQueryByUrl(ActionUrl() + aAction, aParams, aTimeOut, aEncoding, aString, aError);
}

IArcWarpper<TJSONObject> TServerAccess::JsonHttpQueryByUrl(const std::string& aUrl,
                                                           const std::vector<std::string>& aParams,
                                                           int aTimeOut, PtrError aError) {
  // Same fallback as the string form; ReplyAsJsonObject stores ERR_SERVER_NOT_JSON itself.
  IHttpQueryResult reply = HttpQuery(aUrl, aParams, aTimeOut, aError);
  if (!reply) {
    TError::SetErrorIfNil(aError, TError::New(ERR_SERVER));
    return nullptr;
  }
  return ReplyAsJsonObject(reply, aError);
}

IArcWarpper<TJSONObject> TServerAccess::JsonHttpQuery(const std::string& aAction,
                                                      const std::vector<std::string>& aParams, int aTimeOut,
                                                      PtrError aError) {
  return JsonHttpQueryByUrl(ActionUrl() + aAction, aParams, aTimeOut, aError);
}

// A single attempt that reads the whole stream into memory and sends it as a multipart part named
// "file". Every exception, a read time-out included, is ERR_SERVER, and only status 200 is kept.
IHttpQueryResult TServerAccess::Upload(const std::string& aUrl, const std::string& aFileName,
                                       std::istream& aStream, int aTimeOut, PtrError aError) {
  HttpRequest request;
  request.method = HttpRequest::Method::PostFile;
  request.url = aUrl;
  request.timeoutSeconds = aTimeOut;
  request.partName = "file";
  request.fileName = aFileName;
  try {
    request.fileData.assign(std::istreambuf_iterator<char>(aStream), std::istreambuf_iterator<char>());
  } catch (const std::exception& e) {
    return TError::SetErrorResult<IHttpQueryResult>(nullptr, aError, TError::New(ERR_SERVER, e));
  }
  TReplyRules rules;
  rules.TimeoutHasOwnCode = false;
  rules.StatusError = [](long aStatus) { return aStatus == 200 ? 0u : ERR_SERVER; };
  return Exchange(request, rules, aError);
}

IArcWarpper<TJSONObject> TServerAccess::JsonUpload(const std::string& aAction, const std::string& aFileName,
                                                   std::istream& aStream, int aTimeOut, PtrError aError) {
  // The upload's own error is kept; ERR_SERVER_NO_RESULT is stored only when none was.
  IHttpQueryResult reply = Upload(ActionUrl() + aAction, aFileName, aStream, aTimeOut, aError);
  if (!reply) {
    TError::SetErrorIfNil(aError, TError::New(ERR_SERVER_NO_RESULT));
    return nullptr;
  }
  return ReplyAsJsonObject(reply, aError);
}

IArcWarpper<TJSONObject> TServerAccess::JsonUpload(const std::string& aAction, const std::string& aFileName,
                                                   const std::string& aLocalFileName, int aTimeOut,
                                                   PtrError aError) {
  // A file that cannot be opened raises EFOpenError instead of storing an error. An empty
  // aFileName sends the local path as the file name.
  std::ifstream file(aLocalFileName, std::ios::binary);
  if (!file) throw Exception("Cannot open file \"" + aLocalFileName + "\"", "EFOpenError");
  return JsonUpload(aAction, aFileName.empty() ? aLocalFileName : aFileName, file, aTimeOut, aError);
}

// Statuses do not raise here: the body and the Content-Disposition file name are stored, then 404
// gives ERR_SERVER_NOT_FOUND and any other non-200 status gives ERR_SERVER_STATUS, dropping the
// result. Every exception is ERR_SERVER.
IHttpQueryResult TServerAccess::Download(const std::string& aUrl, int aTimeOut, PtrError aError) {
  HttpRequest request;
  request.method = HttpRequest::Method::Get;
  request.url = aUrl;
  request.timeoutSeconds = aTimeOut;
  request.headers = {"Accept-Language: zh-cn"};
  TReplyRules rules;
  rules.StatusesRaise = false;
  rules.TimeoutHasOwnCode = false;
  rules.KeepsFileName = true;
  rules.StatusError = [](long aStatus) {
    return aStatus == 200 ? 0u : aStatus == 404 ? ERR_SERVER_NOT_FOUND : ERR_SERVER_STATUS;
  };
  return Exchange(request, rules, aError);
}

IArcWarpper<TStream> TServerAccess::StreamDownload(const std::string& aUrl, int aTimeOut, PtrError aError) {
  IHttpQueryResult reply = Download(aUrl, aTimeOut, aError);
  if (!reply) {
    TError::SetErrorIfNil(aError, TError::New(ERR_SERVER_NO_RESULT));
    return nullptr;
  }
  // Hands the body over as a stream rewound to its start; the reply keeps no copy, so it cannot be
  // read as text afterwards.
  return reply->AsStream();
}
