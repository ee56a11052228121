// The cast view: a holder's object seen as one of its subclasses.
#pragma once

#include "uVorn.Arc.h"

// Views the object of a holder of TS as a TD. The view holds a reference to
// the source holder, so the object lives until both the view and every other
// reference to the source are gone; the view never frees the object itself.
template <class TS, class TD>
class TArcWarpperForCast final : public TArcWarpperIntf<TD> {
  static_assert(std::is_base_of_v<TS, TD>, "a cast view shows a subclass of the held class");

 public:
  TArcWarpperForCast(detail::ArcKey, IArcWarpper<TS> aObj) : FSrc(std::move(aObj)) {
    FO = dynamic_cast<TD*>(&FSrc->O());
    if (!FO) throw EInvalidCast();
  }
  ~TArcWarpperForCast() override {
    FO = nullptr;
    FSrc.reset();  // the last reference lets the source free the object
  }

  TD& O() const override { return *FO; }
  TArcWarpper<TD>& OWarpper() override { throw Exception("转型后不支持 .OWarpper"); }
  std::string ToString() const override { return detail::ObjectText(*FO); }

 private:
  IArcWarpper<TS> FSrc;
  TD* FO = nullptr;
};
