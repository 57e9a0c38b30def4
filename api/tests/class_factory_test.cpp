/*
 * Tests the class table and the factory: interface queries with their reference counts, object
 * creation measured through the live-object counter, and the lock counter in both directions. Each
 * factory test makes its own factory and releases it before returning.
 */
#include "api/class_factory.h"

#include <gtest/gtest.h>

#include "api/server_state.h"
#include "tremmox/itremmox.h"

namespace tremmox::api {
namespace {

// FindClass is dereferenced without a check; the first test shows the row exists.
IClassFactory* NewFactory() { return new CFactory(*FindClass(CLSID_Tremmox)); }

TEST(ClassTable, HoldsTheTremmoxClassOnly) {
  ASSERT_EQ(ClassTable().size(), 1u);
  const ClassEntry& entry = ClassTable()[0];
  EXPECT_TRUE(IsEqualGUID(*entry.clsid, CLSID_Tremmox));
  EXPECT_STREQ(entry.description, "Korvane Tremmox Vibro Cap API");
  EXPECT_STREQ(entry.progId, "Tremmox.Api.1.0");
  EXPECT_STREQ(entry.versionIndependentProgId, "Tremmox.Api");
  // An interface id is no class id, so the lookup finds no row.
  EXPECT_EQ(FindClass(IID_ITremmox), nullptr);
}

TEST(ClassFactory, AnswersForItsTwoInterfacesAndCountsReferences) {
  IClassFactory* factory = NewFactory();
  void* same = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(same, factory);
  EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, &same), S_OK);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->QueryInterface(IID_ITremmox, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // One reference from construction plus two successful queries makes 3; the failed query added
  // none. The releases therefore give 2, 1 and 0, and the last one deletes the factory.
  EXPECT_EQ(factory->Release(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST(ClassFactory, CreatesObjectsOnlyWhenTheQuerySucceeds) {
  IClassFactory* factory = NewFactory();
  const int32_t live = Server().liveObjects.load();

  void* object = reinterpret_cast<void*>(1);
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  EXPECT_EQ(factory->CreateInstance(outer, IID_ITremmox, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, reinterpret_cast<void*>(1)) << "untouched on aggregation";
  EXPECT_EQ(Server().liveObjects.load(), live) << "no object made";

  // The creator does make an object here. The failed query, followed by the release of the
  // creator's reference, destroys it, as the unchanged live count shows.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Server().liveObjects.load(), live) << "the refused object was destroyed";

  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITremmox, &object), S_OK);
  EXPECT_EQ(Server().liveObjects.load(), live + 1);
  auto* tremmox = static_cast<ITremmox*>(object);
  // AddRef returning 2 proves exactly one reference was left after CreateInstance.
  EXPECT_EQ(tremmox->AddRef(), 2u) << "the query's reference is the only one left";
  tremmox->Release();
  EXPECT_EQ(tremmox->Release(), 0u);
  EXPECT_EQ(Server().liveObjects.load(), live);
  factory->Release();
}

TEST(ClassFactory, LockServerCountsBothWays) {
  IClassFactory* factory = NewFactory();
  const int32_t locks = Server().serverLocks.load();
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(factory->LockServer(7), S_OK);
  EXPECT_EQ(Server().serverLocks.load(), locks + 2);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(Server().serverLocks.load(), locks);
  factory->Release();
}

}  // namespace
}  // namespace tremmox::api
