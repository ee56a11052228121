// Error objects and the optional error out-parameter.
//
// Protocol for every operation that takes `PtrError aError` (always last):
//  - on success: return the value, leave *aError untouched;
//  - on failure: return the failure value (null, false, empty) and store a
//    new TError through SetError when aError is given;
//  - an outer layer that may follow a more precise inner error stores its
//    own, more general code with SetErrorIfNil, so the most precise survives;
//  - a caught exception becomes TError(code, exception); it does not propagate.
// Storing through a null PtrError is a no-op. An error object is immutable
// after construction and may be read and released on any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "uVorn.Arc.h"
#include "uVorn.Error.ErrorCode.h"

// What remains of a caught exception.
class TExceptionInfo {
 public:
  TExceptionInfo(std::string aMessage, std::string aClassName)
      : FExceptionMessage(std::move(aMessage)), FExceptionClassName(std::move(aClassName)) {}
  const std::string& ExceptionMessage() const { return FExceptionMessage; }
  const std::string& ExceptionClassName() const { return FExceptionClassName; }

 private:
  std::string FExceptionMessage;
  std::string FExceptionClassName;
};

class TError;
using IError = std::shared_ptr<TError>;
// The optional error out-parameter: the address of the caller's IError
// variable (which starts null), or null when the caller does not want it.
using PtrError = IError*;

class TError final : public TArcObject {
 public:
  explicit TError(std::uint32_t aCode);
  TError(std::uint32_t aCode, const std::exception& aException);
  TError(std::uint32_t aCode, std::string aMessage);
  TError(std::uint32_t aCode, const std::exception& aException, std::string aMessage);
  // aException may be null (no exception information).
  TError(std::uint32_t aCode, const std::exception* aException, std::string aMessage);

  // Shorthand for std::make_shared<TError>(...).
  template <class... A>
  static IError New(A&&... aArgs) {
    return std::make_shared<TError>(std::forward<A>(aArgs)...);
  }

  TError& O() { return *this; }
  std::uint32_t Code() const { return FCode; }
  // Empty when no message was given.
  const std::string& Message() const { return FMessage; }
  // Null when the error was not caused by an exception.
  const TExceptionInfo* Error() const { return FError.get(); }
  std::string ToString() const override;

  // Store aError through aErrorRtr (replacing what is there) when it is given.
  static void SetError(PtrError aErrorRtr, IError aError);
  // Store only when aErrorRtr is given and *aErrorRtr is still null.
  static void SetErrorIfNil(PtrError aErrorRtr, IError aError);
  static bool HasError(const IError& aError) { return aError != nullptr; }
  static bool HasError(PtrError aErrorRtr) { return aErrorRtr && *aErrorRtr; }
  // SetError, then return aResult: store the error and return the failure
  // value in one statement.
  template <class T>
  static T SetErrorResult(T aResult, PtrError aErrorRtr, IError aError) {
    SetError(aErrorRtr, std::move(aError));
    return aResult;
  }

 private:
  std::uint32_t FCode;
  std::string FMessage;
  std::unique_ptr<TExceptionInfo> FError;
};
