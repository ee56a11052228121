// The client's JSON object model, on RapidJSON: TJSONValue holds any parsed
// JSON value; TJSONObject is the subclass for JSON objects, so a parsed value
// can be viewed as an object after a class test (TArc::Cast).
//
// Not thread-safe: one thread at a time uses a value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace kestrin::platform {

class TJSONValue {
 public:
  // A JSON null.
  TJSONValue();
  virtual ~TJSONValue();
  TJSONValue(const TJSONValue&) = delete;
  TJSONValue& operator=(const TJSONValue&) = delete;

  // Parses aText (UTF-8). The result is a TJSONObject when the text is a JSON
  // object, a TJSONValue for any other JSON value, and null when the text is
  // not JSON (invalid UTF-8, trailing garbage, empty). Never throws; deep
  // nesting is parsed without recursion.
  static std::unique_ptr<TJSONValue> ParseJSONValue(std::string_view aText);

  bool IsObject() const { return FDoc.IsObject(); }
  // The underlying RapidJSON value and its allocator, for reading and
  // building members directly.
  rapidjson::Document& Doc() { return FDoc; }
  const rapidjson::Document& Doc() const { return FDoc; }

  // Compact JSON text of the value (JsonText).
  virtual std::string ToString() const;

 protected:
  rapidjson::Document FDoc;
};

class TJSONObject : public TJSONValue {
 public:
  // An empty JSON object.
  TJSONObject();

  std::size_t Count() const;
  // The member named aName, or null when there is none.
  const rapidjson::Value* GetValue(std::string_view aName) const;
  // Text of a string member, or the JSON text of a number or boolean member;
  // nothing when the member is missing, null, an array or an object.
  std::optional<std::string> GetString(std::string_view aName) const;

  // Add or replace a member.
  TJSONObject& AddPair(std::string_view aName, std::string_view aValue);
  TJSONObject& AddPair(std::string_view aName, const char* aValue) {
    return AddPair(aName, std::string_view(aValue));
  }
  TJSONObject& AddPair(std::string_view aName, std::int64_t aValue);
  TJSONObject& AddPair(std::string_view aName, int aValue) {
    return AddPair(aName, static_cast<std::int64_t>(aValue));
  }
  TJSONObject& AddPair(std::string_view aName, double aValue);
  TJSONObject& AddPair(std::string_view aName, bool aValue);
  // Takes aValue's content (its allocator must be this object's, or the value
  // must have been copied with Doc().GetAllocator()).
  TJSONObject& AddPair(std::string_view aName, rapidjson::Value&& aValue);

 private:
  friend class TJSONValue;
};

// Compact JSON text of aValue, written without recursion: a parsed document
// nested a million levels deep is written like any other.
std::string JsonText(const rapidjson::Value& aValue);

}  // namespace kestrin::platform
