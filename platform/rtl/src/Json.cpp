/*
 * Wraps a RapidJSON Document in TJSONValue. Parsing builds a Document with iterative,
 * UTF-8-validating flags, then swaps it into a TJSONObject or a plain TJSONValue, depending on the
 * root's type. JsonText writes any value using an explicit stack instead of Value::Accept.
 * TJSONObject finds members by a linear scan of names. AddPair copies strings into the document's
 * allocator, then replaces the first member with that name or appends a new one.
 */
#include "rtl/Json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <vector>

namespace kestrin::platform {

namespace {

// Copies the bytes into aAlloc, so the caller's view may go away afterwards. The explicit length
// keeps embedded NULs.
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
  // kParseValidateEncodingFlag rejects invalid UTF-8. RapidJSON also reports an error when
  // anything but whitespace follows the root value.
  doc.Parse<kFlags>(aText.data(), aText.size());
  if (doc.HasParseError()) return nullptr;
  std::unique_ptr<TJSONValue> result;
  if (doc.IsObject())
    result = std::make_unique<TJSONObject>();
  else
    result = std::make_unique<TJSONValue>();
  // Swap moves the parsed tree and its allocator into the result; the local doc is left holding
  // the empty value.
  result->FDoc.Swap(doc);
  return result;
}

std::string TJSONValue::ToString() const { return JsonText(FDoc); }

std::string JsonText(const rapidjson::Value& aValue) {
  // Value::Accept recurses once per level; an explicit stack of open
  // containers keeps the depth off the call stack.
  struct Open {
    // The open container and the index of its next member or element to write.
    const rapidjson::Value* container;
    rapidjson::SizeType next;
  };
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  std::vector<Open> open;
  auto write = [&](const rapidjson::Value& v) {
    switch (v.GetType()) {
      case rapidjson::kNullType: writer.Null(); break;
      case rapidjson::kFalseType: writer.Bool(false); break;
      case rapidjson::kTrueType: writer.Bool(true); break;
      case rapidjson::kStringType: writer.String(v.GetString(), v.GetStringLength()); break;
      case rapidjson::kObjectType:
        writer.StartObject();
        // write does not descend into a container. It opens it and pushes it with index 0, and the
        // loop below emits its children.
        open.push_back({&v, 0});
        break;
      case rapidjson::kArrayType:
        writer.StartArray();
        open.push_back({&v, 0});
        break;
      case rapidjson::kNumberType:
        // The order Value::Accept uses, so numbers read back as they were.
        if (v.IsDouble()) writer.Double(v.GetDouble());
        else if (v.IsInt()) writer.Int(v.GetInt());
        else if (v.IsUint()) writer.Uint(v.GetUint());
        else if (v.IsInt64()) writer.Int64(v.GetInt64());
        else writer.Uint64(v.GetUint64());
        break;
    }
  };
  write(aValue);
  // Each pass writes one child of the innermost open container, or closes it. For [1,[2]]: the
  // outer array writes 1, then opens [2], which writes 2 and closes, and then the outer array
  // closes.
  while (!open.empty()) {
    const rapidjson::Value& c = *open.back().container;
    // next is advanced before the child is written, so a parent resumes at the following index
    // after a child container is closed.
    rapidjson::SizeType i = open.back().next++;
    if (c.IsObject()) {
      if (i == c.MemberCount()) {
        writer.EndObject(i);
        open.pop_back();
        continue;
      }
      const auto& member = *(c.MemberBegin() + i);
      writer.Key(member.name.GetString(), member.name.GetStringLength());
      write(member.value);
    } else {
      if (i == c.Size()) {
        writer.EndArray(i);
        open.pop_back();
        continue;
      }
      write(c[i]);
    }
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

TJSONObject::TJSONObject() { FDoc.SetObject(); }

// Gives 0 when Doc() has been set to something other than an object.
std::size_t TJSONObject::Count() const { return FDoc.IsObject() ? FDoc.MemberCount() : 0; }

// Returns the first match, so for parsed text with duplicate names only the first one is visible.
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
  // Numbers and booleans are written back as JSON text: true gives "true" and 1.5 gives "1.5".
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
      // Only the first member with this name is replaced; later duplicates stay.
      it->value = std::move(aValue);
      return *this;
    }
  }
  // AddMember moves aValue into the object, leaving the caller's value null.
  FDoc.AddMember(Name(aName, alloc), aValue, alloc);
  return *this;
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, std::string_view aValue) {
  // The string is copied into this document's allocator, as the rapidjson::Value&& overload
  // requires.
  rapidjson::Value v(aValue.data(), static_cast<rapidjson::SizeType>(aValue.size()), FDoc.GetAllocator());
  return AddPair(aName, std::move(v));
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, std::int64_t aValue) {
  // Every integer is stored as a 64-bit number, whatever overload the caller used.
  return AddPair(aName, rapidjson::Value(static_cast<int64_t>(aValue)));
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, double aValue) {
  return AddPair(aName, rapidjson::Value(aValue));
}

TJSONObject& TJSONObject::AddPair(std::string_view aName, bool aValue) {
  return AddPair(aName, rapidjson::Value(aValue));
}

}  // namespace kestrin::platform
