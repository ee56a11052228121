/*
 * Tests the singleton factories. A factory builds one instance, initialises and uninitialises it,
 * and then releases it. A batch over several factories builds every instance, then initialises
 * them in the given order, and tears them down in reverse. Each TRecorded instance writes its
 * steps into the shared gTrace, which SetUp clears so each test sees only its own calls. The last
 * test checks that the business manager's factory drives the configuration manager's life through
 * Init and Uninit, between the two units' initialisation and finalisation calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "uBiz.TBusinessManager.h"
#include "uVorn.Singleton.TSingletonBatchBuildInit.h"
#include "uVorn.Singleton.h"

namespace {

// Shared by every TRecorded instantiation. Each entry is a letter plus a step, so the vector holds
// the order of calls across all singletons.
std::vector<std::string> gTrace;

// A singleton that records its life in gTrace under its name.
template <char Name>
class TRecorded : public TSingleton {
 public:
  // Build and Release in the trace come from the constructor and destructor. They show when an
  // object is really created or deleted, not merely when a factory method is called.
  TRecorded() { gTrace.push_back(std::string(1, Name) + ".Build"); }
  ~TRecorded() override { gTrace.push_back(std::string(1, Name) + ".Release"); }
  void Init() override {
    gTrace.push_back(std::string(1, Name) + ".Init");
    // Init is recorded before the throw, so a failing singleton still shows its Init in the trace.
    if (FailInit) throw Exception("init failed");
  }
  void Uninit() override { gTrace.push_back(std::string(1, Name) + ".Uninit"); }
  // Each template argument has its own static, so setting B::FailInit leaves A and C unaffected.
  static inline bool FailInit = false;
};
using A = TRecorded<'A'>;
using B = TRecorded<'B'>;
using C = TRecorded<'C'>;

// Returns the what() of an Exception raised by aCall, or a fixed marker when nothing is raised.
// Other exception types are not caught here.
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace.clear();
    // Only the failing-init test sets this flag. Resetting it keeps it from leaking into later
    // tests.
    B::FailInit = false;
  }
  // Fresh factories for each test. None of them holds an instance until Build is called, as the
  // unbuilt test relies on.
  TSingletonFactory<A> FA;
  TSingletonFactory<B> FB;
  TSingletonFactory<C> FC;
};

TEST_F(SingletonTest, BatchBuildsAndInitsInOrderAndTearsDownInReverse) {
  struct Case {
    std::vector<ISingletonFactory*> factories;
    std::vector<std::string> up, down;
  };
  const std::vector<Case> cases = {
      {{&FA, &FB}, {"A.Build", "B.Build", "A.Init", "B.Init"}, {"B.Uninit", "A.Uninit", "B.Release", "A.Release"}},
      {{&FA}, {"A.Build", "A.Init"}, {"A.Uninit", "A.Release"}},
      {{&FC, &FA, &FB},
       {"C.Build", "A.Build", "B.Build", "C.Init", "A.Init", "B.Init"},
       {"B.Uninit", "A.Uninit", "C.Uninit", "B.Release", "A.Release", "C.Release"}},
  };
  for (const auto& c : cases) {
    // gTrace is cleared after the batch is created, so only the BuildAndInit steps are compared.
    // For example, with {C, A, B} all three are built before any of them is initialised.
    ISingletonBatchBuildInit batch = std::make_shared<TSingletonBatchBuildInit>(c.factories);
    gTrace.clear();
    batch->O().BuildAndInit();
    EXPECT_EQ(gTrace, c.up);
    gTrace.clear();
    // Every Uninit, in reverse order, comes before any Release, which is also in reverse order.
    batch->UninitAndRelease();
    EXPECT_EQ(gTrace, c.down);
  }
}

TEST_F(SingletonTest, InitThatRaisesStopsTheBatchAndKeepsWhatWasBuilt) {
  B::FailInit = true;
  // With B failing, A is built and initialised and B's Init raises. C is built but never
  // initialised.
  ISingletonBatchBuildInit batch = TSingletonBatchBuildInit::Create({&FA, &FB, &FC});
  EXPECT_EQ(MessageOf([&] { batch->BuildAndInit(); }), "init failed");
  EXPECT_EQ(gTrace, (std::vector<std::string>{"A.Build", "B.Build", "C.Build", "A.Init", "B.Init"}));
  // No rollback: every instance of the batch is still built.
  EXPECT_NO_THROW(FA.Instance());
  EXPECT_NO_THROW(FB.Instance());
  EXPECT_NO_THROW(FC.Instance());
  // The batch left all three built, so the test releases them itself.
  FA.Release();
  FB.Release();
  FC.Release();
}

TEST_F(SingletonTest, UnbuiltFactoryRaisesAndReleaseTwiceIsHarmless) {
  // The message that every call on an unbuilt factory raises in these tests.
  const std::string notBuilt = "单例类工厂没有构建实例！";
  EXPECT_EQ(MessageOf([&] { FA.Instance(); }), notBuilt);
  EXPECT_EQ(MessageOf([&] { FA.Init(); }), notBuilt);
  EXPECT_EQ(MessageOf([&] { FA.Uninit(); }), notBuilt);
  FA.Release();  // empty: nothing
  FA.Build();
  A* instance = &FA.Instance();
  // While the factory is built, Instance returns the same object each time.
  EXPECT_EQ(&FA.Instance(), instance);
  FA.Release();
  // The second Release finds nothing, and the trace check below shows it adds no further Release
  // entry.
  FA.Release();
  EXPECT_EQ(MessageOf([&] { FA.Instance(); }), notBuilt);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"A.Build", "A.Release"}));
}

TEST_F(SingletonTest, FreeingAFactoryDoesNotDestroyItsInstance) {
  A* instance;
  {
    TSingletonFactory<A> factory;
    factory.Build();
    instance = &factory.Instance();
  }
  // Only Build is recorded: the factory's destructor left the instance alive.
  EXPECT_EQ(gTrace, std::vector<std::string>{"A.Build"});
  delete instance;  // the test takes over what the factory left
}

TEST(BusinessManagerTest, OwnsTheConfigurationManagersLife) {
  TConfigManager::UnitInitialization();
  TBusinessManager::UnitInitialization();
  const std::string notBuilt = "单例类工厂没有构建实例！";
  EXPECT_EQ(MessageOf([] { ConfigManager(); }), notBuilt);

  auto& factory = TBusinessManager::SingletonFactory();
  factory.Build();
  // Build alone is not enough. ConfigManager() becomes usable only after the business manager's
  // Init, and stops being usable after its Uninit.
  EXPECT_EQ(MessageOf([] { ConfigManager(); }), notBuilt);  // built, not initialised
  factory.Init();
  TConfigManager* config = &ConfigManager();
  EXPECT_EQ(&ConfigManager(), config);
  EXPECT_EQ(&TBusinessManager::Instance(), &factory.Instance());
  factory.Uninit();
  EXPECT_EQ(MessageOf([] { ConfigManager(); }), notBuilt);
  factory.Release();
  EXPECT_EQ(MessageOf([] { TBusinessManager::Instance(); }), notBuilt);

  // Finalisation runs in the reverse order of initialisation. Afterwards even asking for the
  // factory raises the not-built message.
  TBusinessManager::UnitFinalization();
  TConfigManager::UnitFinalization();
  EXPECT_EQ(MessageOf([] { TBusinessManager::SingletonFactory(); }), notBuilt);
}

}  // namespace
