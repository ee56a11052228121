// Singletons with an explicit life: built, initialised, un-initialised and
// released at fixed points by a batch builder, never lazily on first use.
//
// Convention for a singleton class X (see TBusinessManager):
//   class X : public TSingleton, public TSingletonUnit<X> {
//    public:
//     void Init() override;  void Uninit() override;   // set-up goes here, not in the constructor
//   };
// which gives X::SingletonFactory(), X::Instance() (raises
// "单例类工厂没有构建实例！" outside the built period) and the unit sections
// X::UnitInitialization() / X::UnitFinalization() that make and free the
// factory object; the program runs those sections in a fixed order.
//
// Building, initialising, un-initialising and releasing happen on the UI
// thread. Worker threads may read Instance() while the singleton is
// initialised; the instance pointer does not change in that period.
#pragma once

#include <atomic>
#include <utility>

#include "rtl/Exception.h"

using kestrin::platform::Exception;

inline constexpr const char* kSingletonNotBuilt = "单例类工厂没有构建实例！";

class ISingleton {
 public:
  virtual void Init() = 0;
  virtual void Uninit() = 0;

 protected:
  ~ISingleton() = default;
};

// Base of the client's singletons: only its factory destroys it.
class TSingleton : public ISingleton {
 public:
  TSingleton() = default;
  virtual ~TSingleton() = default;
  TSingleton(const TSingleton&) = delete;
  TSingleton& operator=(const TSingleton&) = delete;

  void Init() override {}
  void Uninit() override {}
};

class ISingletonFactory {
 public:
  virtual ~ISingletonFactory() = default;
  virtual void Build() = 0;
  virtual void Release() = 0;
  virtual void Init() = 0;
  virtual void Uninit() = 0;
};

// Owns the one instance of T between Build and Release. Destroying the
// factory does not destroy an instance it still holds (the batch builder
// owns that life).
template <class T>
class TSingletonFactory final : public ISingletonFactory {
 public:
  // A new T. Building a factory that already holds an instance is a caller
  // error (the earlier instance is not freed).
  void Build() override { FInstance.store(new T(), std::memory_order_release); }
  // Frees the instance; nothing when empty, so releasing twice is harmless.
  void Release() override {
    T* taken = FInstance.exchange(nullptr, std::memory_order_acq_rel);
    delete taken;
  }
  void Init() override { Instance().Init(); }
  void Uninit() override { Instance().Uninit(); }

  T& Instance() const {
    T* instance = FInstance.load(std::memory_order_acquire);
    if (!instance) throw Exception(kSingletonNotBuilt);
    return *instance;
  }

 private:
  std::atomic<T*> FInstance{nullptr};
};

// The unit variable holding X's factory, and X's static accessors.
template <class X>
class TSingletonUnit {
 public:
  // Unit initialisation: make the (empty) factory object.
  static void UnitInitialization() {
    delete std::exchange(FFactory, new TSingletonFactory<X>());
  }
  // Unit finalisation: free the factory object, without touching an instance.
  static void UnitFinalization() { delete std::exchange(FFactory, nullptr); }

  static TSingletonFactory<X>& SingletonFactory() {
    if (!FFactory) throw Exception(kSingletonNotBuilt);
    return *FFactory;
  }
  static X& Instance() { return SingletonFactory().Instance(); }

 private:
  static inline TSingletonFactory<X>* FFactory = nullptr;
};
