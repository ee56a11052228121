// The client's error codes. Callers test only whether an error is present;
// the code travels with the error for diagnosis.
#pragma once

#include <cstdint>

// Task not found, or a task body raised and stored no error itself.
inline constexpr std::uint32_t ERR_TASK = 0x80000001;
// The web API client's reply check got no reply object ("返回结果错误").
inline constexpr std::uint32_t ERR_RESULT = 0x80000002;
// A request failed (status, exception other than a read time-out, no result,
// an unparsable pet record).
inline constexpr std::uint32_t ERR_SERVER = 0x80001000;
// A read time-out, or the request's time budget or attempts ran out.
inline constexpr std::uint32_t ERR_SERVER_TIMEOUT = 0x80001001;
// A reply that is empty, an HTML page, not a JSON object, or not text.
inline constexpr std::uint32_t ERR_SERVER_NOT_JSON = 0x80001002;
// An upload or a stream download gave no result.
inline constexpr std::uint32_t ERR_SERVER_NO_RESULT = 0x80001003;
// A download answered with a status other than 200 and 404.
inline constexpr std::uint32_t ERR_SERVER_STATUS = 0x80001004;
// A download answered 404.
inline constexpr std::uint32_t ERR_SERVER_NOT_FOUND = 0x80001005;
