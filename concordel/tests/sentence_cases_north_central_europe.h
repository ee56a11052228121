// Nordic, Central European, Balkan, Romanian and Turkish sentence cases.
#pragma once

#include "sentence_cases.h"

namespace concordel::cases {

// Returns the tables for Nordic, Central European, Balkan, Romanian and Turkish text. Most of
// these cases test a period that does not end a sentence. Abbreviation rows require no split even
// when a capital follows, as in 'f.eks. Heste' or 'bl.a. Om'. They do require a split when an
// abbreviation closes the sentence: 'ca. 50 kr. Det' gives 'Det koster ca. 50 kr.' and 'Det er
// billigt.'. Ordinals work the same way: '3. maj.' splits only after 'maj.', and the Hungarian
// '1848. március' stays whole.
inline const std::vector<CaseTable>& NorthCentralEuropeTables() {
  // The vector is built once on the first call, like the other table sets. It is a plain sequence,
  // not a map, so one language and kind can recur with the same id. Danish 28 'abbreviations'
  // appears twice, and Slovak, Slovenian and Albanian each repeat one kind, so a lookup that stops
  // at the first match sees only part of their rows. The numbers rows mix decimal commas, dot or
  // space thousands separators and clock times: '1.250,50 kr.' and '10.30.' each end a sentence
  // only at their last period. The quotes rows put the stop inside or outside the closing mark,
  // and the sentence ends after whichever comes last.
  static const std::vector<CaseTable> tables = {
      {"Danish", 28, "abbreviations",
       {
           {u"Vi så mange dyr, f.eks. Heste og køer.", {u"Vi så mange dyr, f.eks. Heste og køer."}},
           {u"Han bor i Skt. Petersborg. Det er koldt.",
            {u"Han bor i Skt. Petersborg.", u"Det er koldt."}},
           {u"Der var bl.a. Ministre til stede.", {u"Der var bl.a. Ministre til stede."}},
           {u"Mødet er den 3. maj. Alle kommer.", {u"Mødet er den 3. maj.", u"Alle kommer."}},
           {u"Det koster ca. 50 kr. Det er billigt.", {u"Det koster ca. 50 kr.", u"Det er billigt."}},
           {u"Se nr. 4 på listen.", {u"Se nr. 4 på listen."}},
       }},
      {"Norwegian", 29, "abbreviations",
       {
           {u"Vi kjøpte frukt, f.eks. Epler og pærer.", {u"Vi kjøpte frukt, f.eks. Epler og pærer."}},
           {u"Møtet er kl. 10 i morgen. Ikke glem det.",
            {u"Møtet er kl. 10 i morgen.", u"Ikke glem det."}},
           {u"Han kom den 17. mai. Det var fest.", {u"Han kom den 17. mai.", u"Det var fest."}},
       }},
      {"Swedish", 41, "abbreviations",
       {
           {u"Vi åt frukt, t.ex. Äpplen och päron.", {u"Vi åt frukt, t.ex. Äpplen och päron."}},
           {u"Han talade bl.a. Om skatter. Sedan gick han.",
            {u"Han talade bl.a. Om skatter.", u"Sedan gick han."}},
           {u"Se s. 12 och nr. 3 i boken.", {u"Se s. 12 och nr. 3 i boken."}},
       }},
      {"Finnish", 30, "abbreviations",
       {
           {u"Ostimme hedelmiä, esim. Omenoita. Ne olivat hyviä.",
            {u"Ostimme hedelmiä, esim. Omenoita.", u"Ne olivat hyviä."}},
           {u"Hän syntyi v. 1950 Helsingissä.", {u"Hän syntyi v. 1950 Helsingissä."}},
           {u"Kokous on 5. toukokuuta. Tulkaa ajoissa.",
            {u"Kokous on 5. toukokuuta.", u"Tulkaa ajoissa."}},
       }},
      {"Polish", 32, "abbreviations",
       {
           {u"Kupiłem owoce, np. Jabłka i gruszki.", {u"Kupiłem owoce, np. Jabłka i gruszki."}},
           {u"Przyszedł prof. Nowak i dr Kowalski. Było ich dwóch.",
            {u"Przyszedł prof. Nowak i dr Kowalski.", u"Było ich dwóch."}},
           {u"Mieszka przy ul. Długiej 5. Świetnie tam jest.",
            {u"Mieszka przy ul. Długiej 5.", u"Świetnie tam jest."}},
           {u"Było to w 1990 r. Potem wyjechał.", {u"Było to w 1990 r.", u"Potem wyjechał."}},
           {u"Czytałem książki, gazety itd. Łatwo się uczę.",
            {u"Czytałem książki, gazety itd.", u"Łatwo się uczę."}},
           {u"Spotkanie jest o godz. 12 w sali nr 3.", {u"Spotkanie jest o godz. 12 w sali nr 3."}},
           {u"Było ok. 200 osób. Żadna nie wyszła.", {u"Było ok. 200 osób.", u"Żadna nie wyszła."}},
       }},
      {"Czech", 35, "abbreviations",
       {
           {u"Koupil ovoce, např. Jablka. Že je zdravé, ví každý.",
            {u"Koupil ovoce, např. Jablka.", u"Že je zdravé, ví každý."}},
           {u"Přišel Ing. Novák a Mgr. Dvořák. Čekali dlouho.",
            {u"Přišel Ing. Novák a Mgr. Dvořák.", u"Čekali dlouho."}},
           {u"Viz str. 5 a č. 12 časopisu.", {u"Viz str. 5 a č. 12 časopisu."}},
           {u"Bylo to 28. října. Řekl to sám.", {u"Bylo to 28. října.", u"Řekl to sám."}},
       }},
      {"Slovak", 36, "abbreviations",
       {
           {u"Kúpil ovocie, napr. Jablká a hrušky.", {u"Kúpil ovocie, napr. Jablká a hrušky."}},
           {u"Prišiel Ing. Horváth. Šiel domov.", {u"Prišiel Ing. Horváth.", u"Šiel domov."}},
       }},
      {"Hungarian", 37, "abbreviations",
       {
           {u"Vettünk gyümölcsöt, pl. Almát és körtét.", {u"Vettünk gyümölcsöt, pl. Almát és körtét."}},
           {u"Dr. Kovács megérkezett. Ő volt az első.", {u"Dr. Kovács megérkezett.", u"Ő volt az első."}},
           {u"Ez 1848. március 15-én történt.", {u"Ez 1848. március 15-én történt."}},
           {u"Vettünk almát, körtét stb. Utána hazamentünk.",
            {u"Vettünk almát, körtét stb.", u"Utána hazamentünk."}},
       }},
      {"Croatian", 42, "abbreviations",
       {
           {u"Kupio je voće, npr. Jabuke i kruške.", {u"Kupio je voće, npr. Jabuke i kruške."}},
           {u"Rođen je 5. svibnja 1990. godine. Što dalje?",
            {u"Rođen je 5. svibnja 1990. godine.", u"Što dalje?"}},
           {u"Došao je dr. Horvat. Čekao je dugo.", {u"Došao je dr. Horvat.", u"Čekao je dugo."}},
           {u"Vidi str. 7 i br. 4 časopisa.", {u"Vidi str. 7 i br. 4 časopisa."}},
       }},
      {"Slovenian", 55, "abbreviations",
       {
           {u"Kupil je sadje, npr. Jabolka in hruške.", {u"Kupil je sadje, npr. Jabolka in hruške."}},
           {u"Prišel je dr. Novak. Že je šel.", {u"Prišel je dr. Novak.", u"Že je šel."}},
       }},
      {"Serbian", 53, "abbreviations",
       {
           {u"Купио је воће, нпр. Јабуке и крушке.", {u"Купио је воће, нпр. Јабуке и крушке."}},
           {u"Došao je dr. Petrović. Čekao je.", {u"Došao je dr. Petrović.", u"Čekao je."}},
           {u"Видети стр. 5 у књизи.", {u"Видети стр. 5 у књизи."}},
       }},
      {"Romanian", 33, "abbreviations",
       {
           {u"A venit dl. Popescu. Ședința a început.", {u"A venit dl. Popescu.", u"Ședința a început."}},
           {u"Vezi pag. 12 și nr. 3 din revistă.", {u"Vezi pag. 12 și nr. 3 din revistă."}},
           {u"A adus mere, pere etc. Apoi a plecat.", {u"A adus mere, pere etc.", u"Apoi a plecat."}},
       }},
      {"Turkish", 14, "abbreviations",
       {
           {u"Dr. Yılmaz geldi. İçeri girdi.", {u"Dr. Yılmaz geldi.", u"İçeri girdi."}},
           {u"Elma, armut vb. aldık. Şimdi evdeyiz.", {u"Elma, armut vb. aldık.", u"Şimdi evdeyiz."}},
           {u"Prof. Demir ve Doç. Kaya konuştu.", {u"Prof. Demir ve Doç. Kaya konuştu."}},
           {u"Okul 3. sınıfı açtı. Öğrenciler geldi.", {u"Okul 3. sınıfı açtı.", u"Öğrenciler geldi."}},
           {u"Bkz. Ek 2 ve s. 14.", {u"Bkz. Ek 2 ve s. 14."}},
       }},
      {"Albanian", 43, "abbreviations",
       {
           {u"Bleva fruta, p.sh. Mollë dhe dardha.", {u"Bleva fruta, p.sh. Mollë dhe dardha."}},
           {u"Erdhi Dr. Hoxha. Ai foli gjatë.", {u"Erdhi Dr. Hoxha.", u"Ai foli gjatë."}},
       }},
      {"Danish", 28, "numbers",
       {
           {u"Han kom kl. 10.30. Så gik han.", {u"Han kom kl. 10.30.", u"Så gik han."}},
           {u"Vi ses d. 5. juni. Hej!", {u"Vi ses d. 5. juni.", u"Hej!"}},
           {u"Det koster 1.250,50 kr. Det er dyrt.", {u"Det koster 1.250,50 kr.", u"Det er dyrt."}},
       }},
      {"Danish", 28, "abbreviations",
       {
           {u"Mødet er bl.a. om penge.", {u"Mødet er bl.a. om penge."}},
           {u"Vi tager til Skt. Hans. Det bliver sjovt.", {u"Vi tager til Skt. Hans.", u"Det bliver sjovt."}},
           {u"Han har bl. a. Set Paris.", {u"Han har bl. a. Set Paris."}},
       }},
      {"Danish", 28, "lists",
       {
           {u"Trin:\n1. Åbn\n2. Luk", {u"Trin:", u"1. Åbn", u"2. Luk"}},
       }},
      {"Norwegian", 29, "numbers",
       {
           {u"Det koster 1 250,50 kr. Det er dyrt.", {u"Det koster 1 250,50 kr.", u"Det er dyrt."}},
           {u"Vi bor i Skt. Olavs gate. Den er fin.", {u"Vi bor i Skt. Olavs gate.", u"Den er fin."}},
           {u"Se f.eks. Side 4.", {u"Se f.eks. Side 4."}},
       }},
      {"Swedish", 41, "numbers",
       {
           {u"Han kom kl. 10.30. Sedan gick han.", {u"Han kom kl. 10.30.", u"Sedan gick han."}},
           {u"Det kostar 1 250,50 kr. Det är dyrt.", {u"Det kostar 1 250,50 kr.", u"Det är dyrt."}},
           {u"Han sa: ”Jag kommer.” Sedan gick han.", {u"Han sa: ”Jag kommer.”", u"Sedan gick han."}},
       }},
      {"Finnish", 30, "numbers",
       {
           {u"Hän tuli klo 10.30. Sitten hän lähti.", {u"Hän tuli klo 10.30.", u"Sitten hän lähti."}},
           {u"Se maksaa 1 250,50 €. Se on kallis.", {u"Se maksaa 1 250,50 €.", u"Se on kallis."}},
           {u"Hän sanoi: ”Tulen huomenna.” Sitten hän lähti.",
            {u"Hän sanoi: ”Tulen huomenna.”", u"Sitten hän lähti."}},
           {u"Kokous on mm. budjetista.", {u"Kokous on mm. budjetista."}},
       }},
      {"Polish", 32, "numbers",
       {
           {u"Przyszedł o godz. 10.30. Potem wyszedł.", {u"Przyszedł o godz. 10.30.", u"Potem wyszedł."}},
           {u"Kosztuje 1 250,50 zł. Drogo.", {u"Kosztuje 1 250,50 zł.", u"Drogo."}},
           {u"Zob. rozdz. 3 i pkt 5.", {u"Zob. rozdz. 3 i pkt 5."}},
           {u"Urodził się 3 maja 1791 r. w Warszawie.", {u"Urodził się 3 maja 1791 r. w Warszawie."}},
       }},
      {"Polish", 32, "quotes",
       {
           {u"Powiedział: „Przyjdę jutro”. Potem wyszedł.",
            {u"Powiedział: „Przyjdę jutro”.", u"Potem wyszedł."}},
       }},
      {"Polish", 32, "lists",
       {
           {u"Kroki:\n1. Otwórz\n2. Zamknij", {u"Kroki:", u"1. Otwórz", u"2. Zamknij"}},
       }},
      {"Czech", 35, "numbers",
       {
           {u"Stojí 1 250,50 Kč. Je to drahé.", {u"Stojí 1 250,50 Kč.", u"Je to drahé."}},
           {u"Narodil se 5. 3. 1990 v Praze.", {u"Narodil se 5. 3. 1990 v Praze."}},
           {u"Sejdeme se v 10.30 hod. Nezapomeň.", {u"Sejdeme se v 10.30 hod.", u"Nezapomeň."}},
       }},
      {"Slovak", 36, "numbers",
       {
           {u"Stojí 12,50 €. Je to drahé.", {u"Stojí 12,50 €.", u"Je to drahé."}},
           {u"Narodil sa 1. mája 1990. Žije v Bratislave.",
            {u"Narodil sa 1. mája 1990.", u"Žije v Bratislave."}},
       }},
      {"Hungarian", 37, "numbers",
       {
           {u"Ez 1 250,50 Ft. Drága.", {u"Ez 1 250,50 Ft.", u"Drága."}},
           {u"A találkozó 10.30-kor lesz. Ne késs!", {u"A találkozó 10.30-kor lesz.", u"Ne késs!"}},
           {u"Azt mondta: „Holnap jövök.” Aztán elment.", {u"Azt mondta: „Holnap jövök.”", u"Aztán elment."}},
       }},
      {"Croatian", 42, "numbers",
       {
           {u"Košta 12,50 €. To je skupo.", {u"Košta 12,50 €.", u"To je skupo."}},
           {u"Sastanak je u 10.30 sati. Dođi na vrijeme.",
            {u"Sastanak je u 10.30 sati.", u"Dođi na vrijeme."}},
       }},
      {"Slovenian", 55, "numbers",
       {
           {u"Stane 12,50 €. To je drago.", {u"Stane 12,50 €.", u"To je drago."}},
           {u"Glej str. 5 in št. 3 revije.", {u"Glej str. 5 in št. 3 revije."}},
       }},
      {"Serbian", 53, "numbers",
       {
           {u"Кошта 250,50 динара. Скупо је.", {u"Кошта 250,50 динара.", u"Скупо је."}},
           {u"Рођен је 5. маја 1990. године.", {u"Рођен је 5. маја 1990. године."}},
       }},
      {"Romanian", 33, "numbers",
       {
           {u"Costă 1.250,50 lei. Este scump.", {u"Costă 1.250,50 lei.", u"Este scump."}},
           {u"Ședința e la ora 10.30. Nu întârzia.", {u"Ședința e la ora 10.30.", u"Nu întârzia."}},
           {u"El a spus: „Vin mâine.” Apoi a plecat.", {u"El a spus: „Vin mâine.”", u"Apoi a plecat."}},
       }},
      {"Turkish", 14, "numbers",
       {
           {u"Fiyatı 1.250,50 TL. Pahalı.", {u"Fiyatı 1.250,50 TL.", u"Pahalı."}},
           {u"Toplantı saat 10.30da. Geç kalma.", {u"Toplantı saat 10.30da.", u"Geç kalma."}},
           {u"Dedi ki: “Yarın gelirim.” Sonra gitti.", {u"Dedi ki: “Yarın gelirim.”", u"Sonra gitti."}},
       }},
      {"Albanian", 43, "numbers",
       {
           {u"Kushton 1.250,50 lekë. Është shtrenjtë.", {u"Kushton 1.250,50 lekë.", u"Është shtrenjtë."}},
       }},
      {"Slovak", 36, "abbreviations",
       {
           {u"Bola som v obchode, kúpila som chlieb atď. Potom som išla domov.",
            {u"Bola som v obchode, kúpila som chlieb atď.", u"Potom som išla domov."}},
           {u"Stretnutie je o 10.30 hod. Nemeškaj.", {u"Stretnutie je o 10.30 hod.", u"Nemeškaj."}},
       }},
      {"Slovenian", 55, "numbers",
       {
           {u"Sestanek je ob 10.30. Ne zamudi.", {u"Sestanek je ob 10.30.", u"Ne zamudi."}},
       }},
      {"Albanian", 43, "numbers",
       {
           {u"Erdhi në orën 10.30. Pastaj iku.", {u"Erdhi në orën 10.30.", u"Pastaj iku."}},
       }},
  };
  // Returns the same static vector by const reference on every call. In the lists rows each
  // newline separates items, so 'Trin:', '1. Åbn' and '2. Luk' come out as three sentences. The
  // period after a list number ends none of them.
  return tables;
}

}  // namespace concordel::cases
