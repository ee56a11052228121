/*
 * Builds error objects and writes them into the caller's optional error slot. Every public
 * constructor delegates to the one taking an exception pointer, which keeps only copies of the
 * exception's text and class name. ToString renders the code, then the message and the exception
 * details when present.
 */
#include "uVorn.Error.TError.h"

#include <cstdio>

TError::TError(std::uint32_t aCode) : TError(aCode, nullptr, std::string()) {}

TError::TError(std::uint32_t aCode, const std::exception& aException)
    : TError(aCode, &aException, std::string()) {}

TError::TError(std::uint32_t aCode, const std::exception& aException, std::string aMessage)
    : TError(aCode, &aException, std::move(aMessage)) {}

TError::TError(std::uint32_t aCode, std::string aMessage)
    : TError(aCode, nullptr, std::move(aMessage)) {}

TError::TError(std::uint32_t aCode, const std::exception* aException, std::string aMessage)
    : FCode(aCode), FMessage(std::move(aMessage)) {
  if (aException)
    FError = std::make_unique<TExceptionInfo>(aException->what(), ExceptionClassName(*aException));
}

std::string TError::ToString() const {
  char code[16];
  // Eight upper-case hex digits after "0x", so 0x80001001 prints as "0x80001001"; ten characters
  // plus the terminator fit in 16.
  std::snprintf(code, sizeof code, "0x%08X", FCode);
  std::string text = code;
  if (!FMessage.empty()) text += " " + FMessage;
  if (FError) text += " [" + FError->ExceptionClassName() + ": " + FError->ExceptionMessage() + "]";
  return text;
}

void TError::SetError(PtrError aErrorRtr, IError aError) {
  if (aErrorRtr) *aErrorRtr = std::move(aError);
}

void TError::SetErrorIfNil(PtrError aErrorRtr, IError aError) {
  if (aErrorRtr && !*aErrorRtr) *aErrorRtr = std::move(aError);
}
