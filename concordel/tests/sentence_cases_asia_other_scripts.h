// Chinese, Japanese, Korean, South-East Asian, Indic, Arabic-script and other
// scripts' sentence cases.
#pragma once

#include "sentence_cases.h"

namespace concordel::cases {

// Returns the tables for scripts that end sentences with their own marks. Examples are 。！？ with no
// space after them in Chinese and Japanese, । and ॥ in Hindi, ۔ in Urdu, ። and ፧ in Amharic, and ๚
// in Thai. The Vietnamese, Indonesian and Malay rows, of kind 'abbreviations', instead check that
// the period after TP., Jl., No., Bpk. or En. does not end a sentence. Ids are not unique per
// name: the Urdu table reuses 13 from the Arabic table, and the Armenian and Amharic tables both
// carry 0.
inline const std::vector<CaseTable>& AsiaOtherScriptsTables() {
  // As a function-local static, the vector and every u16string in it are built on the first call
  // only, and the language guarantees that concurrent first calls still build it once. Because it
  // sits in an inline function, all files that include this header share one object. The rows pin
  // down edge cases. '3.5', '2014年' and 'Mr. Lee' must not split, and '……' keeps one sentence. A
  // closing ” right after 。 stays with the sentence before it. An Arabic ؛ does split, and a bare
  // newline is enough to separate two Thai sentences.
  static const std::vector<CaseTable> tables = {
      {"Chinese", 1, "stops",
       {
           {u"今天天气很好。我们去公园吧！你觉得呢？", {u"今天天气很好。", u"我们去公园吧！", u"你觉得呢？"}},
           {u"价格上涨了。2014年以后更高。", {u"价格上涨了。", u"2014年以后更高。"}},
           {u"他来了。Mr. Lee也来了。", {u"他来了。", u"Mr. Lee也来了。"}},
           {u"这是第一句．这是第二句．", {u"这是第一句．", u"这是第二句．"}},
           {u"他走了。“再见”是他的最后一句话。", {u"他走了。", u"“再见”是他的最后一句话。"}},
           {u"价格是3.5元。很便宜。", {u"价格是3.5元。", u"很便宜。"}},
           {u"他说：“我明天再来。”然后就走了。", {u"他说：“我明天再来。”", u"然后就走了。"}},
           {u"专家认为这种趋势将持续……至少到明年。", {u"专家认为这种趋势将持续……至少到明年。"}},
       }},
      {"Traditional Chinese", 8, "stops",
       {
           {u"今天天氣很好。你覺得怎麼樣？我見到了Mr. Lee。",
            {u"今天天氣很好。", u"你覺得怎麼樣？", u"我見到了Mr. Lee。"}},
           {u"他來了！2020年的事。", {u"他來了！", u"2020年的事。"}},
       }},
      {"Chinese (Taiwan)", 45, "stops",
       {
           {u"這是第一句。這是第二句！", {u"這是第一句。", u"這是第二句！"}},
       }},
      {"Japanese", 3, "stops",
       {
           {u"東京は日本の首都です。人口は多いです！本当ですか？",
            {u"東京は日本の首都です。", u"人口は多いです！", u"本当ですか？"}},
           {u"はい、そうです｡いいえ、違います｡", {u"はい、そうです｡", u"いいえ、違います｡"}},
           {u"会議は3時です。10分前に来てください。", {u"会議は3時です。", u"10分前に来てください。"}},
           {u"これはペンです．あれは本です．", {u"これはペンです．", u"あれは本です．"}},
           {u"Mr. Tanakaが来ました。", {u"Mr. Tanakaが来ました。"}},
       }},
      {"Korean", 7, "stops",
       {
           {u"안녕하세요. 만나서 반갑습니다! 잘 지내세요?", {u"안녕하세요.", u"만나서 반갑습니다!", u"잘 지내세요?"}},
           {u"가격은 3.5달러입니다. 싸요.", {u"가격은 3.5달러입니다.", u"싸요."}},
       }},
      {"Thai", 20, "stops",
       {
           {u"สวัสดีครับ๚ ลาก่อน", {u"สวัสดีครับ๚", u"ลาก่อน"}},
           {u"วันนี้อากาศดี\nพรุ่งนี้ฝนตก", {u"วันนี้อากาศดี", u"พรุ่งนี้ฝนตก"}},
       }},
      {"Vietnamese", 21, "abbreviations",
       {
           {u"Anh ấy sống ở TP. Hồ Chí Minh. Tôi ở Hà Nội.",
            {u"Anh ấy sống ở TP. Hồ Chí Minh.", u"Tôi ở Hà Nội."}},
           {u"Tôi đến rồi. Bạn đâu?", {u"Tôi đến rồi.", u"Bạn đâu?"}},
       }},
      {"Indonesian", 18, "abbreviations",
       {
           {u"Kami membeli buah, sayur, dll. Lalu kami pulang.",
            {u"Kami membeli buah, sayur, dll.", u"Lalu kami pulang."}},
           {u"Dia tinggal di Jl. Sudirman No. 5 di Jakarta.",
            {u"Dia tinggal di Jl. Sudirman No. 5 di Jakarta."}},
           {u"Bpk. Joko datang. Rapat dimulai.", {u"Bpk. Joko datang.", u"Rapat dimulai."}},
       }},
      {"Malay", 19, "abbreviations",
       {
           {u"En. Ali sudah tiba. Mesyuarat bermula.", {u"En. Ali sudah tiba.", u"Mesyuarat bermula."}},
       }},
      {"Hindi", 23, "stops",
       {
           {u"यह एक वाक्य है। यह दूसरा है॥", {u"यह एक वाक्य है।", u"यह दूसरा है॥"}},
           {u"क्या आप आएँगे? हाँ, ज़रूर!", {u"क्या आप आएँगे?", u"हाँ, ज़रूर!"}},
           {u"मूल्य 3.5 रुपये है। यह सस्ता है।", {u"मूल्य 3.5 रुपये है।", u"यह सस्ता है।"}},
       }},
      {"Nepali", 26, "stops",
       {
           {u"म घर जान्छु। तिमी कहाँ जान्छौ?", {u"म घर जान्छु।", u"तिमी कहाँ जान्छौ?"}},
       }},
      {"Bengali", 24, "stops",
       {
           {u"আমি বাড়ি যাই। তুমি কোথায়?", {u"আমি বাড়ি যাই।", u"তুমি কোথায়?"}},
       }},
      {"Arabic", 13, "stops",
       {
           {u"هل أنت بخير؟ نعم، شكرا. إلى اللقاء!", {u"هل أنت بخير؟", u"نعم، شكرا.", u"إلى اللقاء!"}},
           {u"السعر 3.5 دينار. هذا رخيص.", {u"السعر 3.5 دينار.", u"هذا رخيص."}},
           {u"ذهبت إلى السوق؛ اشتريت خبزا.", {u"ذهبت إلى السوق؛", u"اشتريت خبزا."}},
       }},
      {"Persian", 16, "stops",
       {
           {u"حال شما چطور است؟ خوبم، ممنون.", {u"حال شما چطور است؟", u"خوبم، ممنون."}},
       }},
      {"Urdu (Arabic rules)", 13, "stops",
       {
           {u"یہ ایک جملہ ہے۔ یہ دوسرا ہے۔", {u"یہ ایک جملہ ہے۔", u"یہ دوسرا ہے۔"}},
       }},
      {"Uyghur", 15, "stops",
       {
           {u"ياخشىمۇسىز؟ ياخشى.", {u"ياخشىمۇسىز؟", u"ياخشى."}},
       }},
      {"Hebrew", 39, "stops",
       {
           {u"שלום. מה שלומך? טוב!", {u"שלום.", u"מה שלומך?", u"טוב!"}},
       }},
      {"Myanmese", 44, "stops",
       {
           {u"မင်္ဂလာပါ။ နေကောင်းလား။", {u"မင်္ဂလာပါ။", u"နေကောင်းလား။"}},
       }},
      {"Cambodian", 25, "stops",
       {
           {u"សួស្តី។ សុខសប្បាយទេ៕", {u"សួស្តី។", u"សុខសប្បាយទេ៕"}},
       }},
      {"Mongolian", 17, "stops",
       {
           {u"Сайн байна уу? Би сайн.", {u"Сайн байна уу?", u"Би сайн."}},
       }},
      {"Armenian (generic rules)", 0, "stops",
       {
           {u"Բարեւ։ Ինչպես ես։", {u"Բարեւ։", u"Ինչպես ես։"}},
       }},
      {"Amharic (generic rules)", 0, "stops",
       {
           {u"ሰላም ነህ። እንዴት ነህ፧ ደህና ነኝ።", {u"ሰላም ነህ።", u"እንዴት ነህ፧", u"ደህና ነኝ።"}},
       }},
      {"Tagalog", 48, "stops",
       {
           {u"Kumain ka na ba? Oo, salamat.", {u"Kumain ka na ba?", u"Oo, salamat."}},
       }},
  };
  // Hands back a const reference to that static, so no copy is made per call. The reference stays
  // valid until static destruction at program exit, and callers cannot edit the rows.
  return tables;
}

}  // namespace concordel::cases
