// German, French, Spanish, Portuguese, Italian and Dutch sentence cases.
#pragma once

#include "sentence_cases.h"

namespace concordel::cases {

// Returns the West European sentence tables as one list built on first call; each entry holds a
// language name, the lang_id the splitter is built with (German 5, French 4, Spanish 11,
// Portuguese 12, Italian 10, Dutch 9), a kind label that groups rows in reports, and rows pairing
// a text with the exact sentences it must split into. ExpectTables feeds every row to the shipped
// rules, and AllTables copies the list into the full set, so a row added here is checked and
// counted with no other change.
inline const std::vector<CaseTable>& WestEuropeTables() {
  // A function-local static, initialised once even under concurrent first calls and alive until
  // exit, so the returned reference never dangles. Expected sentences carry no surrounding spaces,
  // because the splitter trims them. The rows pin which abbreviations may end a sentence before a
  // capital ("usw. Dann", "etc. Puis", "EE. UU. Allí" split) and which never do ("bzw. Morgen",
  // "p. ex. Des", "o.a. Over" stay whole). For example, "Wir fahren z. B. nach Berlin. Dort
  // bleiben wir." must give two sentences: both stops of "z. B." stay inside, and the stop after
  // "Berlin" ends the first.
  static const std::vector<CaseTable> tables = {
      {"German", 5, "abbreviations",
       {
           {u"Wir fahren z. B. nach Berlin. Dort bleiben wir.",
            {u"Wir fahren z. B. nach Berlin.", u"Dort bleiben wir."}},
           {u"Viele Städte, z.B. Köln, sind alt.", {u"Viele Städte, z.B. Köln, sind alt."}},
           {u"Er kommt heute bzw. Morgen früh.", {u"Er kommt heute bzw. Morgen früh."}},
           {u"Das ist d. h. Unsinn. Wir gehen.", {u"Das ist d. h. Unsinn.", u"Wir gehen."}},
           {u"Vgl. Abschnitt drei. Dort steht mehr.", {u"Vgl. Abschnitt drei.", u"Dort steht mehr."}},
           {u"Dr. Müller und Prof. Schmidt kamen. Fr. Weber fehlte.",
            {u"Dr. Müller und Prof. Schmidt kamen.", u"Fr. Weber fehlte."}},
           {u"Es kostet ca. 20 Euro. Das ist viel.", {u"Es kostet ca. 20 Euro.", u"Das ist viel."}},
           {u"Wir brauchen Mehl, Zucker usw. Dann backen wir.",
            {u"Wir brauchen Mehl, Zucker usw.", u"Dann backen wir."}},
           {u"Das Treffen ist ggf. Abgesagt.", {u"Das Treffen ist ggf. Abgesagt."}},
           {u"Die Firma hat 5 Mio. Euro verdient.", {u"Die Firma hat 5 Mio. Euro verdient."}},
           {u"Das gilt i. d. R. Für alle.", {u"Das gilt i. d. R. Für alle."}},
           {u"Er wohnt in der Hauptstr. 5 in Bonn.", {u"Er wohnt in der Hauptstr. 5 in Bonn."}},
       }},
      {"German", 5, "numbers",
       {
           {u"Am 3. Oktober ist Feiertag. Alle haben frei.",
            {u"Am 3. Oktober ist Feiertag.", u"Alle haben frei."}},
           {u"Siehe S. 12 und Nr. 5 der Liste.", {u"Siehe S. 12 und Nr. 5 der Liste."}},
           {u"Lies Kap. 3 und Abb. 2 genau.", {u"Lies Kap. 3 und Abb. 2 genau."}},
           {u"Er wurde im 19. Jahrhundert geboren.", {u"Er wurde im 19. Jahrhundert geboren."}},
           {u"Der Preis liegt bei 3,50 Euro. Das geht.", {u"Der Preis liegt bei 3,50 Euro.", u"Das geht."}},
           {u"Der Zug fährt um 14.30 Uhr ab. Wir sind pünktlich.",
            {u"Der Zug fährt um 14.30 Uhr ab.", u"Wir sind pünktlich."}},
           {u"Das war im Jahr 1990. Danach kam die Einheit.",
            {u"Das war im Jahr 1990.", u"Danach kam die Einheit."}},
           {u"Er wurde am 12.03.1985 geboren.", {u"Er wurde am 12.03.1985 geboren."}},
       }},
      {"German", 5, "lists",
       {
           {u"Ablauf:\n1. Anmelden\n2. Bezahlen", {u"Ablauf:", u"1. Anmelden", u"2. Bezahlen"}},
           {u"a) Äpfel\nb) Birnen", {u"a) Äpfel", u"b) Birnen"}},
       }},
      {"German", 5, "quotes",
       {
           {u"\u201eWarum?\u201c, fragte sie. Er schwieg.",
            {u"\u201eWarum?\u201c, fragte sie.", u"Er schwieg."}},
           {u"Sie las \u00bbDie Pest\u00ab. Es gefiel ihr.",
            {u"Sie las \u00bbDie Pest\u00ab.", u"Es gefiel ihr."}},
       }},
      {"French", 4, "abbreviations",
       {
           {u"M. Dupont est arrivé hier. Il repart demain.",
            {u"M. Dupont est arrivé hier.", u"Il repart demain."}},
           {u"Mme Martin et Dr. Leroy sont là.", {u"Mme Martin et Dr. Leroy sont là."}},
           {u"Prenez des fruits, p. ex. Des pommes.", {u"Prenez des fruits, p. ex. Des pommes."}},
           {u"Il faut env. 3 heures. C'est long.", {u"Il faut env. 3 heures.", u"C'est long."}},
           {u"Il a lu Proust, Zola, etc. Puis il a dormi.",
            {u"Il a lu Proust, Zola, etc.", u"Puis il a dormi."}},
           {u"Cf. Le chapitre suivant.", {u"Cf. Le chapitre suivant."}},
           {u"MM. Durand et Petit ont signé.", {u"MM. Durand et Petit ont signé."}},
       }},
      {"French", 4, "numbers",
       {
           {u"Voir p. 45 et chap. 3 du livre.", {u"Voir p. 45 et chap. 3 du livre."}},
           {u"Le prix est de 12,50 € par personne. C'est cher.",
            {u"Le prix est de 12,50 € par personne.", u"C'est cher."}},
           {u"Il est né en 1802. Il est mort en 1885.", {u"Il est né en 1802.", u"Il est mort en 1885."}},
           {u"Lisez l'art. 5 de la loi.", {u"Lisez l'art. 5 de la loi."}},
       }},
      {"French", 4, "quotes",
       {
           {u"Il a dit : « Je suis content ! » Puis il est parti.",
            {u"Il a dit : « Je suis content ! »", u"Puis il est parti."}},
           {u"Qu'en pensez-vous ? C'est parfait.", {u"Qu'en pensez-vous ?", u"C'est parfait."}},
           {u"« Vraiment ? » demanda-t-elle.", {u"« Vraiment ? » demanda-t-elle."}},
       }},
      {"Spanish", 11, "abbreviations",
       {
           {u"El Sr. García llegó tarde. La Sra. López no.",
            {u"El Sr. García llegó tarde.", u"La Sra. López no."}},
           {u"Lo dijo la Dra. Pérez en la reunión.", {u"Lo dijo la Dra. Pérez en la reunión."}},
           {u"Hay frutas, p. ej. Manzanas y peras.", {u"Hay frutas, p. ej. Manzanas y peras."}},
           {u"Ud. Tiene razón. Gracias.", {u"Ud. Tiene razón.", u"Gracias."}},
           {u"Viajó a EE. UU. Allí vivió años.", {u"Viajó a EE. UU.", u"Allí vivió años."}},
           {u"Compró pan, leche, etc. Luego volvió.", {u"Compró pan, leche, etc.", u"Luego volvió."}},
       }},
      {"Spanish", 11, "numbers",
       {
           {u"Véase la pág. 12 y el núm. 4 de la revista.",
            {u"Véase la pág. 12 y el núm. 4 de la revista."}},
           {u"Cuesta 3,75 euros. Es barato.", {u"Cuesta 3,75 euros.", u"Es barato."}},
           {u"Vive en la Avda. Libertad 5 desde 2010.", {u"Vive en la Avda. Libertad 5 desde 2010."}},
       }},
      {"Spanish", 11, "quotes",
       {
           {u"¿Qué tal? ¡Muy bien! Gracias.", {u"¿Qué tal?", u"¡Muy bien!", u"Gracias."}},
           {u"Dijo: «No lo sé.» Y se fue.", {u"Dijo: «No lo sé.»", u"Y se fue."}},
           {u"—¿Vienes? —preguntó ella. No contesté.", {u"—¿Vienes? —preguntó ella.", u"No contesté."}},
       }},
      {"Portuguese", 12, "abbreviations",
       {
           {u"O Sr. Silva chegou cedo. A Sra. Costa não.",
            {u"O Sr. Silva chegou cedo.", u"A Sra. Costa não."}},
           {u"Falei com a Dra. Souza ontem.", {u"Falei com a Dra. Souza ontem."}},
           {u"Comprou frutas, p. ex. Laranjas.", {u"Comprou frutas, p. ex. Laranjas."}},
           {u"Veja a pág. 10 do livro. Está lá.", {u"Veja a pág. 10 do livro.", u"Está lá."}},
           {u"Trouxe arroz, feijão etc. Depois cozinhou.",
            {u"Trouxe arroz, feijão etc.", u"Depois cozinhou."}},
       }},
      {"Portuguese", 12, "numbers",
       {
           {u"Custa R$ 12,90. É caro.", {u"Custa R$ 12,90.", u"É caro."}},
           {u"Mora na Av. Paulista desde 1999.", {u"Mora na Av. Paulista desde 1999."}},
       }},
      {"Italian", 10, "abbreviations",
       {
           {u"Il Sig. Rossi è arrivato. La Sig.ra Bianchi no.",
            {u"Il Sig. Rossi è arrivato.", u"La Sig.ra Bianchi no."}},
           {u"Ho parlato con il Dott. Verdi e l'Avv. Neri.",
            {u"Ho parlato con il Dott. Verdi e l'Avv. Neri."}},
           {u"Ci sono frutti, ad es. Mele e pere.", {u"Ci sono frutti, ad es. Mele e pere."}},
           {u"Ha comprato pane, latte ecc. Poi è uscito.",
            {u"Ha comprato pane, latte ecc.", u"Poi è uscito."}},
           {u"Cfr. Il capitolo seguente.", {u"Cfr. Il capitolo seguente."}},
       }},
      {"Italian", 10, "numbers",
       {
           {u"Vedi pag. 12 e n. 3 della rivista.", {u"Vedi pag. 12 e n. 3 della rivista."}},
           {u"Costa 4,50 euro. Non è molto.", {u"Costa 4,50 euro.", u"Non è molto."}},
       }},
      {"Dutch", 9, "abbreviations",
       {
           {u"Er zijn veel steden, bijv. Utrecht en Leiden.",
            {u"Er zijn veel steden, bijv. Utrecht en Leiden."}},
           {u"Dhr. Jansen en mevr. De Vries kwamen. Ze bleven lang.",
            {u"Dhr. Jansen en mevr. De Vries kwamen.", u"Ze bleven lang."}},
           {u"Hij sprak o.a. Over geld.", {u"Hij sprak o.a. Over geld."}},
           {u"We kochten brood, kaas enz. Daarna gingen we.",
            {u"We kochten brood, kaas enz.", u"Daarna gingen we."}},
       }},
      {"Dutch", 9, "numbers",
       {
           {u"Zie blz. 14 en nr. 3 van het blad.", {u"Zie blz. 14 en nr. 3 van het blad."}},
           {u"Het kost 2,50 euro. Dat is weinig.", {u"Het kost 2,50 euro.", u"Dat is weinig."}},
       }},
  };
  // The same vector is returned on every call, so AllTables and the tests see identical rows;
  // callers that need to change them must copy first.
  return tables;
}

}  // namespace concordel::cases
