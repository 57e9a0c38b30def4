// The hidraw backend through the loaded module, without hardware: a fake
// sysfs tree (TREMMOX_SYSFS_ROOT) and device nodes named hidrawN that are
// really the null device, which takes every write and knows no hidraw ioctl.
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hid/tests/fake_sysfs.h"
#include "platform/hid/tests/module_binding.h"
#include "platform/hid/tests/test_descriptors.h"

namespace tremmox::hid::testing {
namespace {

namespace fs = std::filesystem;

class HidrawThroughModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hid_->error.empty()) << hid_->error;
    ASSERT_EQ(setenv("TREMMOX_SYSFS_ROOT", tree_.root().c_str(), 1), 0);
    fs::create_directories(dev_);
  }
  void TearDown() override { unsetenv("TREMMOX_SYSFS_ROOT"); }

  // A character node `name` with the null device's numbers; false when this
  // machine does not let us make one.
  bool MakeNode(const std::string& name) {
    return mknod((dev_ / name).c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  }

  ModuleBinding* const hid_ = &LoadedModule();
  FakeSysfs tree_;
  const fs::path dev_ = tree_.root() / "dev";
};

TEST_F(HidrawThroughModule, NodeIsIdentifiedFromSysfsAndMeasuredFromItsDescriptor) {
  if (!MakeNode("hidraw7")) GTEST_SKIP() << "mknod not permitted here";
  tree_.AddUsbDevice(kUsbPort, "0222", "1", "7");
  tree_.AddHidraw(kSeatHid, "hidraw7", kSeatUevent, testdesc::kSeatOutput10Feature64);
  // A link such as a udev rule makes leads to the same node.
  fs::create_symlink("hidraw7", dev_ / "tremmox-seat");

  for (const char* name : {"hidraw7", "tremmox-seat"}) {
    SCOPED_TRACE(name);
    TmHidDevice* device = hid_->TmHid_Open((dev_ / name).c_str());
    ASSERT_NE(device, nullptr) << hid_->TmHid_LastError();

    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    ASSERT_EQ(hid_->HidD_GetAttributes(device, &attributes), 1);
    EXPECT_EQ(attributes.VendorID, 0x231D);
    EXPECT_EQ(attributes.ProductID, 0x2002);
    EXPECT_EQ(attributes.VersionNumber, 0x0222);

    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_EQ(hid_->HidD_GetPreparsedData(device, &data), 1);
    HIDP_CAPS caps{};
    ASSERT_EQ(hid_->HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, 0xFF00);
    EXPECT_EQ(caps.Usage, 0x0001);
    EXPECT_EQ(caps.InputReportByteLength, 64);
    EXPECT_EQ(caps.OutputReportByteLength, 10);
    EXPECT_EQ(caps.FeatureReportByteLength, 64);
    EXPECT_EQ(hid_->HidD_FreePreparsedData(data), 1);

    const std::vector<uint8_t> report(10, 0x42);
    uint32_t written = 0;
    ASSERT_EQ(hid_->TmHid_Write(device, report.data(), 10, &written), 1);
    EXPECT_EQ(written, 10u);

    // The node is no hidraw node: the kernel's refusal comes through as it
    // is, and the caller's buffer is left alone.
    std::vector<uint8_t> feature(64, 0x77);
    feature[0] = 0;
    EXPECT_EQ(hid_->HidD_GetFeature(device, feature.data(), 64), 0);
    EXPECT_EQ(hid_->TmHid_LastError(), ENOTTY);
    EXPECT_EQ(feature[1], 0x77);
    EXPECT_EQ(hid_->HidD_SetFeature(device, feature.data(), 64), 0);
    EXPECT_EQ(hid_->TmHid_LastError(), ENOTTY);
    hid_->TmHid_Close(device);
  }
}

TEST_F(HidrawThroughModule, DeviceWithoutUsbHasVersionZeroAndNoStrings) {
  if (!MakeNode("hidraw6")) GTEST_SKIP() << "mknod not permitted here";
  tree_.AddHidraw("virtual/bluetooth/0005:046D:B342.0001", "hidraw6",
                  "HID_ID=0005:0000046D:0000B342\n", testdesc::kBootKeyboard);
  TmHidDevice* device = hid_->TmHid_Open((dev_ / "hidraw6").c_str());
  ASSERT_NE(device, nullptr) << hid_->TmHid_LastError();
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  ASSERT_EQ(hid_->HidD_GetAttributes(device, &attributes), 1);
  EXPECT_EQ(attributes.VendorID, 0x046D);
  EXPECT_EQ(attributes.VersionNumber, 0);
  char16_t text[32] = {u'#'};
  EXPECT_EQ(hid_->HidD_GetIndexedString(device, 5, text, sizeof text), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), ENOENT);
  EXPECT_EQ(text[0], u'#');
  hid_->TmHid_Close(device);
}

TEST_F(HidrawThroughModule, BrokenDescriptorAndForeignNodesFailWithReasons) {
  if (!MakeNode("hidraw8") || !MakeNode("hidraw9")) GTEST_SKIP() << "mknod not permitted here";
  // hidraw8: identified, but its descriptor stops inside an item.
  tree_.AddUsbDevice(kUsbPort, "0222", "1", "7");
  std::vector<uint8_t> cut(testdesc::kSeatOutput9Feature9.begin(),
                           testdesc::kSeatOutput9Feature9.begin() + 15);
  tree_.AddHidraw(kSeatHid, "hidraw8", kSeatUevent, cut);
  TmHidDevice* device = hid_->TmHid_Open((dev_ / "hidraw8").c_str());
  ASSERT_NE(device, nullptr) << hid_->TmHid_LastError();
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  EXPECT_EQ(hid_->HidD_GetAttributes(device, &attributes), 1);
  PHIDP_PREPARSED_DATA data = nullptr;
  EXPECT_EQ(hid_->HidD_GetPreparsedData(device, &data), 0);
  EXPECT_EQ(hid_->TmHid_LastError(), EIO);
  EXPECT_EQ(data, nullptr);
  hid_->TmHid_Close(device);

  std::ofstream(dev_ / "hidraw5") << "not a device";
  struct Case {
    fs::path path;
    int error;
  };
  const Case cases[] = {
      {dev_ / "hidraw9", ENODEV},    // a node sysfs does not know
      {"/dev/null", ENODEV},         // a character device, but no hidraw node
      {dev_ / "hidraw5", ENODEV},    // a regular file
      {dev_ / "hidraw4", ENOENT},    // nothing there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hid_->TmHid_Open(c.path.c_str()), nullptr) << c.path;
    EXPECT_EQ(hid_->TmHid_LastError(), c.error) << c.path;
  }
}

// TmHid_Open(path) as a user who may not open root's 0600 files: when this
// runs as root, in a child that became "nobody"; otherwise here, on a file
// of mode 0. Returns the errno value and the text of the failure.
struct OpenFailure {
  int error = 0;
  std::string text;
};
OpenFailure OpenWithoutPermission(ModuleBinding* hid, const fs::path& path) {
  if (geteuid() != 0) {
    fs::permissions(path, fs::perms::none);
    if (hid->TmHid_Open(path.c_str()) != nullptr) return {};
    return {hid->TmHid_LastError(), hid->TmHid_LastErrorText()};
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, "pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    OpenFailure result{-2, "could not become nobody"};
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
      TmHidDevice* device = hid->TmHid_Open(path.c_str());
      result = device != nullptr ? OpenFailure{}
                                 : OpenFailure{hid->TmHid_LastError(), hid->TmHid_LastErrorText()};
    }
    const std::string message = std::to_string(result.error) + "\n" + result.text;
    (void)!write(pipeFds[1], message.data(), message.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string message;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  const size_t newline = message.find('\n');
  if (newline == std::string::npos) return {-3, message};
  return {std::stoi(message.substr(0, newline)), message.substr(newline + 1)};
}

// A seat whose node the user may not open is named as such, with the fix;
// another device is only "permission denied"; other failures carry the path
// and the system's words.
TEST_F(HidrawThroughModule, AFailedOpenSaysWhyInWordsAndNamesTheUdevRuleForASeat) {
  tree_.AddUsbDevice(kUsbPort, "0222", "1", "7");
  tree_.AddHidraw(kSeatHid, "hidraw3", kSeatUevent, testdesc::kSeatOutput9Feature9);
  tree_.AddHidraw("virtual/usb/0003:046D:C31C.0001", "hidraw2",
                  "HID_ID=0003:0000046D:0000C31C\n", testdesc::kBootKeyboard);
  // The other user must reach the fake tree and the nodes' folder.
  fs::permissions(tree_.root(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  for (const char* name : {"hidraw3", "hidraw2"}) {
    std::ofstream(dev_ / name) << "root's node";
    fs::permissions(dev_ / name, fs::perms::owner_read | fs::perms::owner_write);
  }

  const OpenFailure seat = OpenWithoutPermission(hid_, dev_ / "hidraw3");
  EXPECT_EQ(seat.error, EACCES) << seat.text;
  EXPECT_EQ(seat.text.rfind((dev_ / "hidraw3").string() +
                                ": permission denied; install the udev rule 70-tremmox.rules",
                            0),
            0u)
      << seat.text;

  const OpenFailure keyboard = OpenWithoutPermission(hid_, dev_ / "hidraw2");
  EXPECT_EQ(keyboard.error, EACCES) << keyboard.text;
  EXPECT_EQ(keyboard.text, (dev_ / "hidraw2").string() + ": permission denied");

  EXPECT_EQ(hid_->TmHid_Open((dev_ / "hidraw4").c_str()), nullptr);
  EXPECT_EQ(hid_->TmHid_LastError(), ENOENT);
  EXPECT_EQ(std::string(hid_->TmHid_LastErrorText()),
            (dev_ / "hidraw4").string() + ": " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace tremmox::hid::testing
