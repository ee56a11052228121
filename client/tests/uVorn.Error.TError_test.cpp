/*
 * TError::New builds IError values from an error code, an optional exception whose message and
 * class name are copied, and an optional message. The tests check the numeric code table and the
 * out-parameter protocol: SetError always overwrites, and SetErrorIfNil fills only an empty
 * variable. HasError tests the variable, and SetErrorResult returns a result while it stores an
 * error. A null out-pointer is ignored by every setter.
 */
#include <gtest/gtest.h>

#include "uVorn.Error.TError.h"

namespace {

// The class name is handed to the Exception base by hand; ExceptionClassName reports this name,
// not the C++ type.
class EIdReadTimeout : public Exception {
 public:
  explicit EIdReadTimeout(const std::string& aMessage) : Exception(aMessage, "EIdReadTimeout") {}
};

TEST(TErrorTest, ConstructorsSetEveryField) {
  const EIdReadTimeout timeout("Read timed out.");
  struct Case {
    IError error;
    std::uint32_t code;
    std::string message;
    bool hasException;
  };
  // An exception sets only the exception info; Message stays empty unless text is passed. A null
  // exception pointer gives no exception info.
  const Case cases[] = {
      {TError::New(ERR_TASK), ERR_TASK, "", false},
      {TError::New(ERR_SERVER_TIMEOUT, timeout), ERR_SERVER_TIMEOUT, "", true},
      {TError::New(ERR_RESULT, std::string("返回结果错误")), ERR_RESULT, "返回结果错误", false},
      {TError::New(ERR_SERVER, &timeout, std::string("m")), ERR_SERVER, "m", true},
      {TError::New(ERR_SERVER, nullptr, std::string("m")), ERR_SERVER, "m", false},
      {TError::New(ERR_SERVER, timeout, "解析Json文件出错"), ERR_SERVER, "解析Json文件出错", true},
      {TError::New(ERR_RESULT, "返回结果错误"), ERR_RESULT, "返回结果错误", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error->Code(), c.code);
    EXPECT_EQ(c.error->O().Message(), c.message);
    ASSERT_EQ(c.error->Error() != nullptr, c.hasException);
    if (c.hasException) {
      EXPECT_EQ(c.error->Error()->ExceptionMessage(), "Read timed out.");
      EXPECT_EQ(c.error->Error()->ExceptionClassName(), "EIdReadTimeout");
    }
  }
}

// Task-level codes start at 0x80000001; server codes start at 0x80001000 and count up from there.
TEST(TErrorTest, CodesAreThoseOfTheTable) {
  EXPECT_EQ(ERR_TASK, 0x80000001u);
  EXPECT_EQ(ERR_RESULT, 0x80000002u);
  EXPECT_EQ(ERR_SERVER, 0x80001000u);
  EXPECT_EQ(ERR_SERVER_TIMEOUT, 0x80001001u);
  EXPECT_EQ(ERR_SERVER_NOT_JSON, 0x80001002u);
  EXPECT_EQ(ERR_SERVER_NO_RESULT, 0x80001003u);
  EXPECT_EQ(ERR_SERVER_STATUS, 0x80001004u);
  EXPECT_EQ(ERR_SERVER_NOT_FOUND, 0x80001005u);
}

TEST(TErrorTest, OutParameterProtocol) {
  // Null pointer: nothing happens, nothing is reported.
  TError::SetError(nullptr, TError::New(ERR_SERVER));
  TError::SetErrorIfNil(nullptr, TError::New(ERR_SERVER));
  // Both HasError overloads, the one for a pointer to a variable and the one for the value, report
  // false when there is nothing to look at.
  EXPECT_FALSE(TError::HasError(static_cast<PtrError>(nullptr)));
  EXPECT_FALSE(TError::HasError(IError()));

  IError error;
  EXPECT_FALSE(TError::HasError(&error));
  TError::SetError(&error, TError::New(ERR_SERVER_TIMEOUT));
  EXPECT_TRUE(TError::HasError(&error));
  // The outer, more general code does not replace the precise one.
  TError::SetErrorIfNil(&error, TError::New(ERR_SERVER_NO_RESULT));
  EXPECT_EQ(error->Code(), ERR_SERVER_TIMEOUT);
  // Where the table says "replaces", SetError does.
  TError::SetError(&error, TError::New(ERR_RESULT, std::string("返回结果错误")));
  EXPECT_EQ(error->Code(), ERR_RESULT);
  // A null error clears the caller's variable.
  TError::SetError(&error, nullptr);
  EXPECT_FALSE(TError::HasError(&error));
  TError::SetErrorIfNil(&error, TError::New(ERR_SERVER));
  EXPECT_EQ(error->Code(), ERR_SERVER);
}

// A request that records a time-out and then ends without a result still
// reports the time-out.
bool FailingQuery(PtrError aError) {
  TError::SetError(aError, TError::New(ERR_SERVER_TIMEOUT, EIdReadTimeout("Read timed out.")));
  // HasError is already true, so this branch never runs, and the more general code never replaces
  // the timeout.
  if (!TError::HasError(aError)) TError::SetError(aError, TError::New(ERR_SERVER_NO_RESULT));
  TError::SetErrorIfNil(aError, TError::New(ERR_SERVER_NO_RESULT));
  // With null pointers SetErrorResult stores nothing and simply returns false, so the caller
  // learns of the failure from the result alone.
  return TError::SetErrorResult(false, nullptr, nullptr);
}

TEST(TErrorTest, MostPreciseErrorSurvivesAndResultCarriesFailure) {
  IError error;
  EXPECT_FALSE(FailingQuery(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER_TIMEOUT);
  EXPECT_FALSE(FailingQuery(nullptr));  // a caller without a variable learns from the result

  IError other;
  // The typed form returns the given result, here nullptr, and puts ERR_TASK into other. ToString
  // then writes the code as 0x followed by eight hex digits.
  int* none = TError::SetErrorResult<int*>(nullptr, &other, TError::New(ERR_TASK));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(other->Code(), ERR_TASK);
  EXPECT_EQ(other->ToString(), "0x80000001");
}

}  // namespace
