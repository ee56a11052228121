#include "rtl/Json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kestrin::platform {

namespace {

rapidjson::Value Name(std::string_view aName, rapidjson::Document::AllocatorType& aAlloc) {
  return rapidjson::Value(aName.data(), static_cast<rapidjson::SizeType>(aName.size()), aAlloc);
}

}  // namespace

TJSONValue::TJSONValue() = default;
TJSONValue::~TJSONValue() = default;

std::unique_ptr<TJSONValue> TJSONValue::ParseJSONValue(std::string_view aText) {
  if (aText.empty()) return nullptr;
  rapidjson::Document doc;
  // Iterative parsing: hostile nesting cannot exhaust the stack.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  doc.Parse<kFlags>(aText.data(), aText.size());
  if (doc.HasParseError()) return nullptr;
  std::unique_ptr<TJSONValue> result;
  if (doc.IsObject())
    result = std::make_unique<TJSONObject>();
  else
    result = std::make_unique<TJSONValue>();
  result->FDoc.Swap(doc);
  return result;
}

std::string TJSONValue::ToString() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  FDoc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

TJSONObject::TJSONObject() { FDoc.SetObject(); }

std::size_t TJSONObject::Count() const { return FDoc.IsObject() ? FDoc.MemberCount() : 0; }

const rapidjson::Value* TJSONObject::GetValue(std::string_view aName) const {
  if (!FDoc.IsObject()) return nullptr;
  for (auto it = FDoc.MemberBegin(); it != FDoc.MemberEnd(); ++it) {
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == aName) return &it->value;
  }
  return nullptr;
}

std::optional<std::string> TJSONObject::GetString(std::string_view aName) const {
  const rapidjson::Value* v = GetValue(aName);
  if (!v) return std::nullopt;
  if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
  if (v->IsNumber() || v->IsBool()) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
  }
  return std::nullopt;
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, rapidjson::Value&& aValue) {
  auto& alloc = FDoc.GetAllocator();
  for (auto it = FDoc.MemberBegin(); it != FDoc.MemberEnd(); ++it) {
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == aName) {
      it->value = std::move(aValue);
      return *this;
    }
  }
  FDoc.AddMember(Name(aName, alloc), aValue, alloc);
  return *this;
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, std::string_view aValue) {
  rapidjson::Value v(aValue.data(), static_cast<rapidjson::SizeType>(aValue.size()), FDoc.GetAllocator());
  return AddPair(aName, std::move(v));
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, std::int64_t aValue) {
  return AddPair(aName, rapidjson::Value(static_cast<int64_t>(aValue)));
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, double aValue) {
  return AddPair(aName, rapidjson::Value(aValue));
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, bool aValue) {
  return AddPair(aName, rapidjson::Value(aValue));
}

}  // namespace kestrin::platform
