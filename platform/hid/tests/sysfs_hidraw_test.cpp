/*
 * Tests ReadHidrawSysfs against a fake sysfs tree held by tree_, and SysfsRoot against the
 * environment. Each test adds USB devices and hidraw nodes, each node with a uevent and a
 * descriptor. It then checks the identity parsed from HID_ID, the version and bus/address taken
 * from a USB ancestor, and the descriptor bytes. Failing cases check the returned errno and that a
 * preset vendor of 0x1111 is still there.
 */
#include "platform/hid/sysfs_hidraw.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/hid/tests/fake_sysfs.h"
#include "platform/hid/tests/test_descriptors.h"

namespace tremmox::hid {
namespace {

namespace fs = std::filesystem;
using testing::kSeatHid;
using testing::kSeatUevent;
using testing::kUsbPort;

class SysfsReader : public ::testing::Test {
 protected:
  std::string root() const { return tree_.root().string(); }
  testing::FakeSysfs tree_;
};

// Vendor and product come from kSeatUevent's HID_ID. The version 0x0222, bus 1 and address 7 come
// from the USB device added above the node.
TEST_F(SysfsReader, UsbSeatGivesIdentityVersionBusAddressAndDescriptor) {
  tree_.AddUsbDevice(kUsbPort, "0222", "1", "7");
  tree_.AddHidraw(kSeatHid, "hidraw3", kSeatUevent, testdesc::kSeatOutput9Feature9);

  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root(), "hidraw3", &info), 0);
  EXPECT_EQ(info.bus_type, kBusUsb);
  EXPECT_EQ(info.vendor, 0x231D);
  EXPECT_EQ(info.product, 0x2002);
  EXPECT_EQ(info.version, 0x0222);
  EXPECT_TRUE(info.has_usb_device);
  EXPECT_EQ(info.usb_bus, 1);
  EXPECT_EQ(info.usb_address, 7);
  EXPECT_EQ(info.report_descriptor, testdesc::kSeatOutput9Feature9);
}

TEST_F(SysfsReader, BluetoothDeviceBelowAUsbAdapterDoesNotTakeTheAdapterAsItsDevice) {
  // The adapter's bcdDevice is the adapter's, not the keyboard's.
  tree_.AddUsbDevice("pci0000:00/0000:00:14.0/usb1/1-5", "0188", "1", "3");
  // The HID_ID bus type 0005 is not USB, so the USB device on the path is ignored: version stays 0
  // and has_usb_device stays false.
  tree_.AddHidraw("pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0/bluetooth/hci0/hci0:256/0005:046D:B342.0001",
            "hidraw0", "HID_ID=0005:0000046D:0000B342\n", testdesc::kBootKeyboard);

  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root(), "hidraw0", &info), 0);
  EXPECT_EQ(info.bus_type, 0x05);
  EXPECT_EQ(info.vendor, 0x046D);
  EXPECT_EQ(info.product, 0xB342);
  EXPECT_EQ(info.version, 0);
  EXPECT_FALSE(info.has_usb_device);
}

TEST_F(SysfsReader, DeviceWithoutDescriptorFileIsStillIdentified) {
  tree_.AddUsbDevice(kUsbPort, "0100", "2", "12");
  // Removing the file after AddHidraw leaves a node with no report_descriptor at all, not just an
  // empty one.
  const fs::path hid = tree_.AddHidraw(kSeatHid, "hidraw1", kSeatUevent, {});
  fs::remove(hid / "report_descriptor");

  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root(), "hidraw1", &info), 0);
  EXPECT_EQ(info.version, 0x0100);
  EXPECT_EQ(info.usb_bus, 2);
  EXPECT_EQ(info.usb_address, 12);
  EXPECT_TRUE(info.report_descriptor.empty());
}

TEST_F(SysfsReader, MissingOrForeignNodesAreNotFound) {
  tree_.AddHidraw(kSeatHid, "hidraw3", kSeatUevent, testdesc::kSeatOutput9Feature9);
  HidrawSysfsInfo info;
  info.vendor = 0x1111;
  // hidraw4 is a valid name with no node behind it, so this is the plain not-found case.
  EXPECT_EQ(ReadHidrawSysfs(root(), "hidraw4", &info), ENOENT);
  // Names that are not hidraw names never reach the file system.
  EXPECT_EQ(ReadHidrawSysfs(root(), "../hidraw/hidraw3", &info), ENOENT);
  // A name must be "hidraw" followed by something other than just letters: the bare prefix and a
  // trailing letter are both refused with ENOENT, like a missing node.
  EXPECT_EQ(ReadHidrawSysfs(root(), "hidraw", &info), ENOENT);
  EXPECT_EQ(ReadHidrawSysfs(root(), "hidraw3x", &info), ENOENT);
  EXPECT_EQ(info.vendor, 0x1111);
}

TEST_F(SysfsReader, BrokenIdentityIsAnErrorAndLeavesTheOutputAlone) {
  struct Case {
    const char* uevent;
  };
  // Each bad uevent gets its own node under a separate parent path, so earlier cases cannot affect
  // later ones.
  const Case cases[] = {
      {"DRIVER=hid-generic\n"},              // no HID_ID line
      {"HID_ID=0003:0000231D\n"},            // product missing
      {"HID_ID=0003:0000231D:0000200Z\n"},   // not hexadecimal
      {"HID_ID=0003:0001231D:00002002\n"},   // vendor beyond 16 bits
      {"HID_ID=0003::00002002\n"},           // empty field
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "hidraw" + std::to_string(n++);
    tree_.AddHidraw(std::string(kSeatHid) + "/x" + name, name, c.uevent, testdesc::kBootMouse);
    HidrawSysfsInfo info;
    info.vendor = 0x1111;
    // Any malformed HID_ID gives EIO, unlike a missing node, which gives ENOENT.
    EXPECT_EQ(ReadHidrawSysfs(root(), name, &info), EIO) << c.uevent;
    EXPECT_EQ(info.vendor, 0x1111) << c.uevent;
  }
}

TEST_F(SysfsReader, OversizeDescriptorFileIsReadOnlyOneBytePastTheLimit) {
  // The parser refuses it; the reader must not swallow an unbounded file.
  tree_.AddUsbDevice(kUsbPort, "0222", "1", "7");
  tree_.AddHidraw(kSeatHid, "hidraw5", kSeatUevent, std::vector<uint8_t>(100000, 0xB4));
  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root(), "hidraw5", &info), 0);
  // 4097 is one byte past the 4096-byte limit. That is enough for the parser to refuse the
  // descriptor, while the other 95903 bytes of the file are never read.
  EXPECT_EQ(info.report_descriptor.size(), 4097u);
}

// Sets, empties, then unsets the variable, in that order. An empty value falls back to /sys just
// as an unset one does, and the variable is left unset afterwards.
TEST(SysfsRoot, ComesFromTheEnvironmentWithSysAsDefault) {
  ASSERT_EQ(setenv("TREMMOX_SYSFS_ROOT", "/tmp/fake-sys", 1), 0);
  EXPECT_EQ(SysfsRoot(), "/tmp/fake-sys");
  ASSERT_EQ(setenv("TREMMOX_SYSFS_ROOT", "", 1), 0);
  EXPECT_EQ(SysfsRoot(), "/sys");
  ASSERT_EQ(unsetenv("TREMMOX_SYSFS_ROOT"), 0);
  EXPECT_EQ(SysfsRoot(), "/sys");
}

}  // namespace
}  // namespace tremmox::hid
