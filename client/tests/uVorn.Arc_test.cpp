/*
 * TArc::Wrap puts an object, given as a raw or unique pointer, into a reference-counted holder.
 * The holder frees the object with its last copy and reaches it through O(). TArc::Cast gives a
 * view typed as a derived class; the view shares the source's reference and never deletes the
 * object itself. TArcMake builds holders around JSON objects, lists and string builders. Misuse
 * throws Exception subclasses with fixed texts, which MessageOf turns into strings the tests can
 * compare.
 */
#include <gtest/gtest.h>

#include <string>

#include "uVorn.Arc.Classes.h"
#include "uVorn.Arc.Inner.h"
#include "uVorn.Arc.h"

namespace {

// Counts how often it was freed.
struct TCounted {
  // The destructor bumps the caller's counter, so the counter shows how many times the holder
  // deleted the object.
  explicit TCounted(int* aFreed) : FFreed(aFreed) {}
  ~TCounted() { ++*FFreed; }
  std::string ToString() const { return "counted"; }
  int* FFreed;
  int Value = 0;
};

struct TBase {
  virtual ~TBase() = default;
};
struct TDerived : TBase {
  explicit TDerived(int* aFreed) : FFreed(aFreed) {}
  ~TDerived() override { ++*FFreed; }
  int* FFreed;
};
struct TOther : TBase {};

// Only Exception is caught. Any other exception type passes through and fails the test instead of
// being compared as a message.
template <class F>
std::string MessageOf(F&& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(ArcTest, HeldObjectIsFreedOnceWithTheLastReference) {
  int freed = 0;
  IArcWarpper<TCounted> a = TArc::Wrap(new TCounted(&freed));
  a->O().Value = 5;
  {
    IArcWarpper<TCounted> b = a;
    IArcWarpper<TCounted> c = b;
    a.reset();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(c->O().Value, 5);
    // OWarpper hands back the holder itself, and ToString forwards to the held object's ToString.
    EXPECT_EQ(&c->OWarpper(), c.get());
    EXPECT_EQ(c->ToString(), "counted");
  }
  EXPECT_EQ(freed, 1);
}

TEST(ArcTest, MisuseRaisesTheFixedMessages) {
  // Creating a TArc, or a TArcWarpper without a holder, throws at once; holders come only from
  // Wrap, Cast and the TArcMake factories.
  EXPECT_EQ(MessageOf([] { TArc arc; }), "方法类，不允许创建");
  EXPECT_EQ(MessageOf([] { TArcWarpper<int> holder; }), "不允许直接构造");
  EXPECT_EQ(MessageOf([] { TArc::Wrap<TCounted>(nullptr); }), "被包装对象不能是 nil");
  EXPECT_EQ(MessageOf([] { TArc::Wrap(std::unique_ptr<int>()); }), "被包装对象不能是 nil");
  // An empty source is rejected in the same way as wrapping a null pointer.
  EXPECT_EQ(MessageOf([] { TArc::Cast<TBase, TDerived>(IArcWarpper<TBase>()); }), "被包装对象不能是 nil");
}

TEST(ArcTest, CastViewKeepsTheSourceAliveAndNeverFreesTheObjectItself) {
  int freed = 0;
  // The unique_ptr passes its object to the holder. From here on, only the holder, or a view that
  // shares it, decides when TDerived is deleted.
  IArcWarpper<TBase> source = TArc::Wrap<TBase>(std::make_unique<TDerived>(&freed));
  TBase* object = &source->O();
  IArcWarpper<TDerived> view = TArc::Cast<TBase, TDerived>(source);
  EXPECT_EQ(&view->O(), object);
  // A view has no holder of its own to hand back, so OWarpper throws on it.
  EXPECT_EQ(MessageOf([&] { view->OWarpper(); }), "转型后不支持 .OWarpper");

  // The view keeps the source's reference, so dropping the source first leaves the object alive
  // until the view goes.
  source.reset();  // the source interface goes first
  EXPECT_EQ(freed, 0);
  view.reset();  // the object goes with the view
  EXPECT_EQ(freed, 1);

  // The other order: the view first, then the source frees.
  source = TArc::Wrap<TBase>(std::make_unique<TDerived>(&freed));
  view = TArc::Cast<TBase, TDerived>(source);
  view.reset();
  EXPECT_EQ(freed, 1);
  source.reset();
  EXPECT_EQ(freed, 2);
}

TEST(ArcTest, CastToTheWrongClassRaisesInvalidCast) {
  IArcWarpper<TBase> source = TArc::Wrap<TBase>(std::make_unique<TOther>());
  try {
    TArc::Cast<TBase, TDerived>(source);
    FAIL() << "no exception";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.ClassName(), "EInvalidCast");
  }
  // use_count 1 shows that the failed cast released whatever reference it took before it threw.
  EXPECT_EQ(source.use_count(), 1);  // the failed view holds nothing
}

// Only text that parses to a JSON object gives a holder. Arrays, bare strings, empty or cut-off
// text and HTML all give nullptr, with no exception.
TEST(ArcMakeTest, JsonObjectFromTextOnlyForObjects) {
  struct Case {
    const char* text;
    bool holder;
  };
  const Case cases[] = {
      {"{}", true},         {R"({"rs":"y"})", true}, {"[1,2,3]", false}, {"\"text\"", false},
      {"not json", false},  {"", false},             {"{\"a\":", false}, {"<html><body>", false},
  };
  for (const auto& c : cases) {
    auto holder = TArcMake::MakeJSONObject(c.text);
    EXPECT_EQ(holder != nullptr, c.holder) << c.text;
  }
  auto empty = TArcMake::MakeJSONObject("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->O().Count(), 0u);
  auto fresh = TArcMake::MakeJSONObject();
  fresh->O().AddPair("uid", "42");
  EXPECT_EQ(fresh->ToString(), R"({"uid":"42"})");
}

TEST(ArcMakeTest, ParsedValueViewedAsObject) {
  IArcWarpper<TJSONValue> value = TArc::Wrap(TJSONValue::ParseJSONValue(R"({"a":1})"));
  ASSERT_TRUE(value->O().IsObject());
  IArcWarpper<TJSONObject> object = TArc::Cast<TJSONValue, TJSONObject>(value);
  value.reset();
  // The view outlives the parsed value's holder; GetString turns the number 1 into "1", while
  // ToString keeps the original form.
  EXPECT_EQ(object->O().GetString("a"), "1");
  EXPECT_EQ(object->ToString(), R"({"a":1})");
}

TEST(ArcMakeTest, ListsAndBuildersStartEmptyWithTheirCapacity) {
  auto strings = TArcMake::MakeListString(10);
  EXPECT_EQ(strings->O().size(), 0u);
  EXPECT_EQ(strings->O().capacity(), 10u);
  EXPECT_EQ(TArcMake::MakeListInteger(3)->O().capacity(), 3u);
  EXPECT_EQ(TArcMake::MakeListObject(0)->O().size(), 0u);
  // The number is a capacity that is reserved, not a size: every list starts empty, and -1 gives
  // an empty list without throwing.
  EXPECT_EQ(TArcMake::MakeListString(-1)->O().size(), 0u);
  auto builder = TArcMake::MakeStringBuilder(64);
  builder->O().Append("op=").Append("login");
  EXPECT_EQ(builder->ToString(), "op=login");
  EXPECT_GE(builder->O().Capacity(), 64u);
}

}  // namespace
