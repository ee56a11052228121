/*
 * Runs every listed factory's Build before any Init, and on teardown every Uninit before any
 * Release, walking the list backwards so the last factory listed is the first torn down.
 */
#include "uVorn.Singleton.TSingletonBatchBuildInit.h"

TSingletonBatchBuildInit::TSingletonBatchBuildInit(std::vector<ISingletonFactory*> aFactorys)
    : FFactorys(std::move(aFactorys)) {}

ISingletonBatchBuildInit TSingletonBatchBuildInit::Create(
    std::initializer_list<ISingletonFactory*> aFactorys) {
  // The factories are copied as raw pointers in the order given, and that order drives both
  // passes.
  return std::make_shared<TSingletonBatchBuildInit>(std::vector<ISingletonFactory*>(aFactorys));
}

void TSingletonBatchBuildInit::BuildAndInit() {
  for (ISingletonFactory* factory : FFactorys) factory->Build();
  for (ISingletonFactory* factory : FFactorys) factory->Init();
}

void TSingletonBatchBuildInit::UninitAndRelease() {
  for (auto it = FFactorys.rbegin(); it != FFactorys.rend(); ++it) (*it)->Uninit();
  for (auto it = FFactorys.rbegin(); it != FFactorys.rend(); ++it) (*it)->Release();
}
