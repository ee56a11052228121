// TArcMake: holders of the common objects (lists, JSON objects, string
// builders), each made through TArc::Wrap.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Json.h"
#include "rtl/StringBuilder.h"
#include "uVorn.Arc.h"

using kestrin::platform::TJSONObject;
using kestrin::platform::TJSONValue;
using kestrin::platform::TStringBuilder;

// The run-time library's generic list.
template <class T>
using TList = std::vector<T>;
// Any shared object.
using IInterface = std::shared_ptr<void>;

class TArcMake {
 public:
  TArcMake() = delete;

  // Empty lists whose capacity is aCapacity (a negative capacity counts as 0).
  static IArcWarpper<TList<std::string>> MakeListString(int aCapacity);
  static IArcWarpper<TList<int>> MakeListInteger(int aCapacity);
  static IArcWarpper<TList<IInterface>> MakeListObject(int aCapacity);
  // A new empty JSON object.
  static IArcWarpper<TJSONObject> MakeJSONObject();
  // aString parsed: a JSON object is wrapped and returned; any other JSON
  // value, or text that is not JSON, gives null (never an exception).
  static IArcWarpper<TJSONObject> MakeJSONObject(std::string_view aString);
  static IArcWarpper<TStringBuilder> MakeStringBuilder(int aCapacity);
};
