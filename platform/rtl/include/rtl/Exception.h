// The client's exception classes: every exception the client raises or
// records carries a class name, which error objects keep for diagnosis
// ("EIdReadTimeout", "EInvalidCast", ...).
#pragma once

#include <exception>
#include <typeinfo>
#include <stdexcept>
#include <string>

namespace kestrin::platform {

// The plain exception class: misuse of the framework raises it with a fixed
// message. Subclasses pass their own class name.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& aMessage)
      : Exception(aMessage, "Exception") {}
  Exception(const std::string& aMessage, std::string aClassName)
      : std::runtime_error(aMessage), FClassName(std::move(aClassName)) {}

  const std::string& ClassName() const noexcept { return FClassName; }
  std::string Message() const { return what(); }

 private:
  std::string FClassName;
};

// Raised when an object is viewed as a class it does not belong to.
class EInvalidCast : public Exception {
 public:
  explicit EInvalidCast(const std::string& aMessage = "Invalid class typecast")
      : Exception(aMessage, "EInvalidCast") {}
};

// Class name of any caught exception: our own classes report theirs; other
// standard exceptions report their demangled C++ type name.
std::string ExceptionClassName(const std::exception& aException);

// Readable name of a C++ type ("std::vector<int>" rather than its mangled form).
std::string DemangledTypeName(const std::type_info& aType);

}  // namespace kestrin::platform
