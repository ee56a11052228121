/*
 * Implements the pet's whole-record copy and its reset to the starting profile values.
 */
#include "uBiz.Pet.TPet.h"

IPet TPet::Copy() const {
  auto pet = std::make_shared<TPet>();
  pet->FName = FName;
  pet->FMotherLang = FMotherLang;
  pet->FExpertLang = FExpertLang;
  pet->FSpecialty = FSpecialty;
  pet->FKnowleageIQ = FKnowleageIQ;
  pet->FSpecialtyIQ = FSpecialtyIQ;
  pet->FKillIQ = FKillIQ;
  pet->FSumIQ = FSumIQ;
  pet->FRanking = FRanking;
  pet->FEmpirical = FEmpirical;
  pet->FEnergy = FEnergy;
  pet->FLevel = FLevel;
  return pet;
}

void TPet::Reset() {
  FName.clear();
  // MotherLang is the one string that Reset sets to a non-empty value, "-1", whereas a freshly
  // constructed pet holds an empty string here.
  FMotherLang = "-1";
  FExpertLang.clear();
  FSpecialty.clear();
  FKnowleageIQ = FSpecialtyIQ = FKillIQ = FSumIQ = 0;
  FRanking = FEmpirical = FEnergy = FLevel = 0;
}
