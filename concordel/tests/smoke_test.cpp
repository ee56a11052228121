/*
 * Splits one English text with abbreviations, a quoted stop and a stop inside parentheses using
 * the shipped rules, and prints every segment's bounds and text.
 */
#include "sent_spliter.h"
#include "test_support.h"

#include <iostream>

namespace concordel {
namespace {
using testing::ShippedRulesPath;

TEST(Smoke, English) {
  CRegexCache cache;
  CSentSpliter spliter(&cache, 2, ShippedRulesPath());
  ASSERT_TRUE(spliter.loaded()) << spliter.Rules().LastReadResult() << spliter.Rules().ErrorText();
  std::u16string text = u"Hello. World. Mr. Smith went to Washington. He said \"Stop.\" Then he left (quickly. ok).";
  SegmentList out;
  // The length is passed in bytes: two per UTF-16 unit.
  ASSERT_TRUE(spliter.Split(text.c_str(), text.size() * 2, out));
  for (auto& s : out) std::cout << s.first << "," << s.last << " [" << testing::Narrow(testing::SegmentText(text, s)) << "]\n";
}
}  // namespace
}  // namespace concordel
