// Binding the HID services module by name, function by function.
#include "device/hid_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/hid_api.h"

namespace tremmox::device {
namespace {

TEST(HidModule, NameComesFromTheEnvironmentOrTheDefault) {
  const char* saved = std::getenv(TMHID_MODULE_ENV);
  // Copies the value because a later setenv may invalidate the pointer getenv returned; afterwards
  // saved only records whether the variable was set.
  const std::string keep = saved != nullptr ? saved : "";
  unsetenv(TMHID_MODULE_ENV);
  EXPECT_EQ(HidModule::ModuleName(), "libtremmox-hid.so.0");
  // A set but empty variable falls back to the default name, just as an unset one does.
  setenv(TMHID_MODULE_ENV, "", 1);
  EXPECT_EQ(HidModule::ModuleName(), "libtremmox-hid.so.0");
  setenv(TMHID_MODULE_ENV, "/opt/other-hid.so", 1);
  EXPECT_EQ(HidModule::ModuleName(), "/opt/other-hid.so");
  // Restores the variable as it was before the test, so later tests see the same environment.
  if (saved != nullptr) {
    setenv(TMHID_MODULE_ENV, keep.c_str(), 1);
  } else {
    unsetenv(TMHID_MODULE_ENV);
  }
}

TEST(HidModule, AMissingModuleBindsNothingAndFindsNothing) {
  HidModule module("/nonexistent/libtremmox-hid.so");
  EXPECT_FALSE(module.loaded());
  EXPECT_FALSE(module.error().empty());
  EXPECT_EQ(module.functions().HidD_GetAttributes, nullptr);

  HidApi api(std::move(module));
  EXPECT_FALSE(api.usable());
  // Sentinel values show that FindDevice leaves the path and length untouched when the module
  // cannot be used.
  char path[260] = "untouched";
  uint32_t length = 77;
  EXPECT_EQ(api.FindDevice(path, sizeof path, &length), TMHID_INVALID_HANDLE);
  EXPECT_STREQ(path, "untouched");
  EXPECT_EQ(length, 77u);
  char serial[64] = "x";
  EXPECT_FALSE(api.CopySerialNumber(serial, sizeof serial));
}

TEST(HidModule, EveryEntryIsBoundByItsNameAndUsed) {
  // STUB_HID_FULL names the stub built with every entry present.
  HidModule module(STUB_HID_FULL);
  ASSERT_TRUE(module.loaded()) << module.error();
  EXPECT_TRUE(module.functions().Complete());
  EXPECT_NE(module.functions().TmHid_LastError, nullptr);

  HidApi api(std::move(module));
  ASSERT_TRUE(api.usable());
  char path[260];
  uint32_t length = 0;
  TmHidDevice* device = api.FindDevice(path, sizeof path, &length);
  EXPECT_NE(device, TMHID_INVALID_HANDLE);
  EXPECT_STREQ(path, "stub:0");
  EXPECT_EQ(length, 9u);
  // The stub answers "AB" for string index 5 and "CD" otherwise, so the cached serial joins two
  // string reads.
  EXPECT_EQ(api.serialCache(), "ABCD");
  api.Close(device);
}

TEST(HidModule, AModuleLackingOneEntryCountsAsNoModule) {
  // STUB_HID_PARTIAL names the stub built without HidP_GetCaps.
  HidModule module(STUB_HID_PARTIAL);
  ASSERT_TRUE(module.loaded()) << module.error();
  EXPECT_EQ(module.functions().HidP_GetCaps, nullptr);
  EXPECT_NE(module.functions().HidD_GetAttributes, nullptr);  // each entry on its own
  EXPECT_FALSE(module.functions().Complete());

  // The module loads but lacks one entry, and the api still counts as unusable, so FindDevice
  // returns no handle.
  HidApi api(std::move(module));
  EXPECT_FALSE(api.usable());
  char path[260];
  uint32_t length = 0;
  EXPECT_EQ(api.FindDevice(path, sizeof path, &length), TMHID_INVALID_HANDLE);
}

}  // namespace
}  // namespace tremmox::device
