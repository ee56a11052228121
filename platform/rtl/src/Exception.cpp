/*
 * Demangles a type_info name with the C++ ABI demangler and picks an exception's class name.
 * Exception subclasses give their stored name; any other exception gives its demangled dynamic
 * type.
 */
#include "rtl/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kestrin::platform {

std::string DemangledTypeName(const std::type_info& aType) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(aType.name(), nullptr, nullptr, &status), std::free);
  // When demangling fails, the raw name from type_info is returned.
  return status == 0 && name ? std::string(name.get()) : std::string(aType.name());
}

std::string ExceptionClassName(const std::exception& aException) {
  if (auto* own = dynamic_cast<const Exception*>(&aException)) return own->ClassName();
  return DemangledTypeName(typeid(aException));
}

}  // namespace kestrin::platform
