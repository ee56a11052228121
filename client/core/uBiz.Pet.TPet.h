// uBiz.Pet.TPet: the records that travel with the web API client: the
// logged-in account and the user's pet (profile and gamification record).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "uVorn.Arc.h"

// The logged-in account. Pwd is the Base64 of the password's UTF-8 text,
// the form the web API takes.
struct TAccount {
  std::string UserName;
  std::string Pwd;
  std::string Tag;        // "utag" from the login: addresses the user's pages and pet
  std::string UId;        // "uid"
  std::string TermToken;  // "term_token"
};

class TPet;
using IPet = std::shared_ptr<TPet>;

// A new pet has empty strings and zero counters. Not thread-safe: one
// thread at a time edits a pet. Pet JSON members in brackets.
class TPet final : public TArcObject {
 public:
  TPet& O() { return *this; }

  const std::string& Name() const { return FName; }  // "NikeName"
  void SetName(const std::string& v) { FName = v; }
  const std::string& MotherLang() const { return FMotherLang; }  // "MotherLan"
  void SetMotherLang(const std::string& v) { FMotherLang = v; }
  const std::string& ExpertLang() const { return FExpertLang; }  // "ExpertLan"
  void SetExpertLang(const std::string& v) { FExpertLang = v; }
  const std::string& Specialty() const { return FSpecialty; }  // "Specialty"
  void SetSpecialty(const std::string& v) { FSpecialty = v; }
  int32_t KnowleageIQ() const { return FKnowleageIQ; }  // "IQ_Knowleage"
  void SetKnowleageIQ(int32_t v) { FKnowleageIQ = v; }
  int32_t SpecialtyIQ() const { return FSpecialtyIQ; }  // "IQ_specialty"
  void SetSpecialtyIQ(int32_t v) { FSpecialtyIQ = v; }
  int32_t KillIQ() const { return FKillIQ; }  // "IQ_Kill"
  void SetKillIQ(int32_t v) { FKillIQ = v; }
  int32_t SumIQ() const { return FSumIQ; }  // "IQ_Sum"
  void SetSumIQ(int32_t v) { FSumIQ = v; }
  int32_t Ranking() const { return FRanking; }  // "Ranking"
  void SetRanking(int32_t v) { FRanking = v; }
  int32_t Empirical() const { return FEmpirical; }  // "Exp"
  void SetEmpirical(int32_t v) { FEmpirical = v; }
  int32_t Energy() const { return FEnergy; }  // "Energy"
  void SetEnergy(int32_t v) { FEnergy = v; }
  int32_t Level() const { return FLevel; }  // "Level"
  void SetLevel(int32_t v) { FLevel = v; }

  // A new pet with all twelve fields copied.
  IPet Copy() const;
  // Name, ExpertLang and Specialty empty, MotherLang "-1", counters 0.
  void Reset();

 private:
  std::string FName;
  std::string FMotherLang;
  std::string FExpertLang;
  std::string FSpecialty;
  int32_t FKnowleageIQ = 0;
  int32_t FSpecialtyIQ = 0;
  int32_t FKillIQ = 0;
  int32_t FSumIQ = 0;
  int32_t FRanking = 0;
  int32_t FEmpirical = 0;
  int32_t FEnergy = 0;
  int32_t FLevel = 0;
};
