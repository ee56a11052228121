/*
 * Creates empty lists, JSON objects and string builders on the heap and passes each to TArc::Wrap
 * as a unique_ptr.
 */
#include "uVorn.Arc.Classes.h"

#include <algorithm>

namespace {

template <class T>
IArcWarpper<TList<T>> MakeList(int aCapacity) {
  auto list = std::make_unique<TList<T>>();
  // A negative capacity is clamped to 0 before the cast; cast as it stands, -1 would become a huge
  // size_t reserve.
  list->reserve(static_cast<std::size_t>(std::max(aCapacity, 0)));
  return TArc::Wrap(std::move(list));
}

}  // namespace

IArcWarpper<TList<std::string>> TArcMake::MakeListString(int aCapacity) {
  return MakeList<std::string>(aCapacity);
}

IArcWarpper<TList<int>> TArcMake::MakeListInteger(int aCapacity) { return MakeList<int>(aCapacity); }

IArcWarpper<TList<IInterface>> TArcMake::MakeListObject(int aCapacity) {
  return MakeList<IInterface>(aCapacity);
}

IArcWarpper<TJSONObject> TArcMake::MakeJSONObject() {
  return TArc::Wrap(std::make_unique<TJSONObject>());
}

IArcWarpper<TJSONObject> TArcMake::MakeJSONObject(std::string_view aString) {
  std::unique_ptr<TJSONValue> value = TJSONValue::ParseJSONValue(aString);
  if (!value || !value->IsObject()) return nullptr;  // another value is freed here
  // IsObject was checked, so the static_cast matches the value's real type. release hands the
  // object over without freeing it.
  std::unique_ptr<TJSONObject> object(static_cast<TJSONObject*>(value.release()));
  return TArc::Wrap(std::move(object));
}

IArcWarpper<TStringBuilder> TArcMake::MakeStringBuilder(int aCapacity) {
  return TArc::Wrap(std::make_unique<TStringBuilder>(static_cast<std::size_t>(std::max(aCapacity, 0))));
}
