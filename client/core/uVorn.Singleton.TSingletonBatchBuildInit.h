// The batch builder: builds and initialises a list of singleton factories in
// order, and tears them down in reverse order.
//
//   BuildAndInit:     F1.Build .. Fn.Build, then F1.Init .. Fn.Init
//   UninitAndRelease: Fn.Uninit .. F1.Uninit, then Fn.Release .. F1.Release
//
// So every instance of a batch exists while any Init or Uninit runs. An
// exception from a step ends the call: later steps are skipped and nothing is
// rolled back. Batches nest (an Init may run a batch of its own).
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "uVorn.Arc.h"
#include "uVorn.Singleton.h"

class TSingletonBatchBuildInit;
using ISingletonBatchBuildInit = std::shared_ptr<TSingletonBatchBuildInit>;

class TSingletonBatchBuildInit final : public TArcObject {
 public:
  // The factories are borrowed: they must outlive the builder's use of them.
  explicit TSingletonBatchBuildInit(std::vector<ISingletonFactory*> aFactorys);
  static ISingletonBatchBuildInit Create(std::initializer_list<ISingletonFactory*> aFactorys);

  TSingletonBatchBuildInit& O() { return *this; }
  void BuildAndInit();
  void UninitAndRelease();

 private:
  std::vector<ISingletonFactory*> FFactorys;
};
