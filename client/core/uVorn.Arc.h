// The object framework: reference-counted objects shared through
// std::shared_ptr ("interfaces"), the owning holder TArcWarpper<T> that gives
// an ordinary object the same life rule, and TArc, which makes holders and
// cast views.
//
// Life of a held object: TArc::Wrap takes ownership; the holder travels as
// IArcWarpper<T> (every copy adds a reference, atomically); code reaches the
// object through O(); the last reference frees the object exactly once, on
// whichever thread drops it. Do not keep the raw object from O() beyond the
// last reference you hold. Held objects themselves are not thread-safe.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "rtl/Exception.h"

using kestrin::platform::Exception;
using kestrin::platform::EInvalidCast;
using kestrin::platform::DemangledTypeName;
using kestrin::platform::ExceptionClassName;

class TArcObject;
// The base interface of the client's core objects.
using IArcObject = std::shared_ptr<TArcObject>;

// Base of the client's reference-counted objects. Every class derived from it
// has an O() returning itself typed as its own class, so a holder of the
// interface reaches the object's fields and methods through O().
class TArcObject {
 public:
  TArcObject() = default;
  virtual ~TArcObject() = default;
  TArcObject(const TArcObject&) = delete;
  TArcObject& operator=(const TArcObject&) = delete;

  // The implementing object.
  TArcObject* Obj() { return this; }
  // A value holding the object itself: a TArcObject* (holders: the held T*).
  virtual std::any ToValue() { return this; }
  // The object's text; the class name unless a class says otherwise.
  virtual std::string ToString() const { return DemangledTypeName(typeid(*this)); }
};

template <class T>
class TArcWarpper;

// What every holder of a T offers: TArcWarpper<T> itself, and cast views
// (TArcWarpperForCast) that show another holder's object as a T.
template <class T>
class TArcWarpperIntf : public TArcObject {
 public:
  // The held object.
  virtual T& O() const = 0;
  // The holder itself; a cast view raises "转型后不支持 .OWarpper".
  virtual TArcWarpper<T>& OWarpper() = 0;
};

// Shared handle to a holder of one T.
template <class T>
using IArcWarpper = std::shared_ptr<TArcWarpperIntf<T>>;

class TArc;

namespace detail {
// Passkey: only TArc may construct holders and views.
class ArcKey {
  friend class ::TArc;
  ArcKey() = default;
};

template <class T>
std::string ObjectText(const T& aObj) {
  if constexpr (requires { aObj.ToString(); }) {
    return std::string(aObj.ToString());
  } else {
    return DemangledTypeName(typeid(T));
  }
}
}  // namespace detail

// Owning holder of one object; frees it with the last reference.
template <class T>
class TArcWarpper final : public TArcWarpperIntf<T> {
 public:
  // Holders are made only through TArc::Wrap.
  TArcWarpper() { throw Exception("不允许直接构造"); }
  TArcWarpper(detail::ArcKey, std::unique_ptr<T> aObj) : FObj(std::move(aObj)) {}
  ~TArcWarpper() override {
    // Clear the field before the object goes, so nothing reaches a half-freed object.
    std::unique_ptr<T> taken = std::move(FObj);
    taken.reset();
  }

  T& O() const override { return *FObj; }
  TArcWarpper<T>& OWarpper() override { return *this; }
  std::any ToValue() override { return FObj.get(); }
  std::string ToString() const override { return detail::ObjectText(*FObj); }

 private:
  std::unique_ptr<T> FObj;
};

// The cast view, in uVorn.Arc.Inner.h: a unit that calls TArc::Cast includes
// that header (without it the call does not compile: the view is incomplete).
template <class TS, class TD>
class TArcWarpperForCast;

// Static operations only; never instantiated.
class TArc {
 public:
  TArc() { throw Exception("方法类，不允许创建"); }

  // Wraps aObj in a new holder, which owns it from this call on. Null raises
  // "被包装对象不能是 nil" and makes no holder.
  template <class T>
  static IArcWarpper<T> Wrap(std::unique_ptr<T> aObj) {
    if (!aObj) throw Exception("被包装对象不能是 nil");
    return std::make_shared<TArcWarpper<T>>(detail::ArcKey(), std::move(aObj));
  }
  // Takes ownership of a raw pointer (freed even when Wrap raises).
  template <class T>
  static IArcWarpper<T> Wrap(T* aObj) {
    return Wrap(std::unique_ptr<T>(aObj));
  }

  // A view of aObj's object as a TD, which keeps aObj (and so the object)
  // alive while the view lives. aObj must not be null (raises
  // "被包装对象不能是 nil"); an object that is not a TD raises EInvalidCast.
  template <class TS, class TD>
  static IArcWarpper<TD> Cast(const IArcWarpper<TS>& aObj);
};

template <class TS, class TD>
IArcWarpper<TD> TArc::Cast(const IArcWarpper<TS>& aObj) {
  if (!aObj) throw Exception("被包装对象不能是 nil");
  return std::make_shared<TArcWarpperForCast<TS, TD>>(detail::ArcKey(), aObj);
}
