#include "platform/hid/sysfs_hidraw.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hid/tests/test_descriptors.h"

namespace tremmox::hid {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A sysfs tree in a temporary directory, laid out as the kernel lays out
// hidraw nodes: class/hidraw/hidrawN links to the node below its HID device,
// whose "device" link leads back up to the HID device.
class FakeSysfs : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tremmox-sysfs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Adds a HID device at `device_dir` (relative to root/devices) with node
  // `name`, and returns the HID device's directory.
  fs::path AddHidraw(const std::string& device_dir, const std::string& name,
                     const std::string& uevent, const std::vector<uint8_t>& descriptor) {
    const fs::path hid = root_ / "devices" / device_dir;
    WriteFile(hid / "uevent", uevent);
    WriteFile(hid / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    const fs::path node = hid / "hidraw" / name;
    fs::create_directories(node);
    fs::create_directory_symlink("../..", node / "device");
    fs::create_directories(root_ / "class" / "hidraw");
    fs::create_directory_symlink(fs::relative(node, root_ / "class" / "hidraw"),
                                 root_ / "class" / "hidraw" / name);
    return hid;
  }

  void AddUsbDevice(const std::string& dir, const std::string& bcd, const std::string& bus,
                    const std::string& address) {
    const fs::path usb = root_ / "devices" / dir;
    WriteFile(usb / "bcdDevice", bcd + "\n");
    WriteFile(usb / "busnum", bus + "\n");
    WriteFile(usb / "devnum", address + "\n");
    WriteFile(usb / "idVendor", "231d\n");
  }

  fs::path root_;
};

constexpr char kUsbPort[] = "pci0000:00/0000:00:14.0/usb1/1-2";
constexpr char kSeatHid[] = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:231D:2002.0004";
constexpr char kSeatUevent[] =
    "DRIVER=hid-generic\nHID_ID=0003:0000231D:00002002\nHID_NAME=Seat\n"
    "HID_PHYS=usb-0000:00:14.0-2/input0\nMODALIAS=hid:b0003g0001v0000231Dp00002002\n";

TEST_F(FakeSysfs, UsbSeatGivesIdentityVersionBusAddressAndDescriptor) {
  AddUsbDevice(kUsbPort, "0222", "1", "7");
  AddHidraw(kSeatHid, "hidraw3", kSeatUevent, testdesc::kSeatOutput9Feature9);

  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root_.string(), "hidraw3", &info), 0);
  EXPECT_EQ(info.bus_type, kBusUsb);
  EXPECT_EQ(info.vendor, 0x231D);
  EXPECT_EQ(info.product, 0x2002);
  EXPECT_EQ(info.version, 0x0222);
  EXPECT_TRUE(info.has_usb_device);
  EXPECT_EQ(info.usb_bus, 1);
  EXPECT_EQ(info.usb_address, 7);
  EXPECT_EQ(info.report_descriptor, testdesc::kSeatOutput9Feature9);
}

TEST_F(FakeSysfs, BluetoothDeviceBelowAUsbAdapterDoesNotTakeTheAdapterAsItsDevice) {
  // The adapter's bcdDevice is the adapter's, not the keyboard's.
  AddUsbDevice("pci0000:00/0000:00:14.0/usb1/1-5", "0188", "1", "3");
  AddHidraw("pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0/bluetooth/hci0/hci0:256/0005:046D:B342.0001",
            "hidraw0", "HID_ID=0005:0000046D:0000B342\n", testdesc::kBootKeyboard);

  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root_.string(), "hidraw0", &info), 0);
  EXPECT_EQ(info.bus_type, 0x05);
  EXPECT_EQ(info.vendor, 0x046D);
  EXPECT_EQ(info.product, 0xB342);
  EXPECT_EQ(info.version, 0);
  EXPECT_FALSE(info.has_usb_device);
}

TEST_F(FakeSysfs, DeviceWithoutDescriptorFileIsStillIdentified) {
  AddUsbDevice(kUsbPort, "0100", "2", "12");
  const fs::path hid = AddHidraw(kSeatHid, "hidraw1", kSeatUevent, {});
  fs::remove(hid / "report_descriptor");

  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root_.string(), "hidraw1", &info), 0);
  EXPECT_EQ(info.version, 0x0100);
  EXPECT_EQ(info.usb_bus, 2);
  EXPECT_EQ(info.usb_address, 12);
  EXPECT_TRUE(info.report_descriptor.empty());
}

TEST_F(FakeSysfs, MissingOrForeignNodesAreNotFound) {
  AddHidraw(kSeatHid, "hidraw3", kSeatUevent, testdesc::kSeatOutput9Feature9);
  HidrawSysfsInfo info;
  info.vendor = 0x1111;
  EXPECT_EQ(ReadHidrawSysfs(root_.string(), "hidraw4", &info), ENOENT);
  // Names that are not hidraw names never reach the file system.
  EXPECT_EQ(ReadHidrawSysfs(root_.string(), "../hidraw/hidraw3", &info), ENOENT);
  EXPECT_EQ(ReadHidrawSysfs(root_.string(), "hidraw", &info), ENOENT);
  EXPECT_EQ(ReadHidrawSysfs(root_.string(), "hidraw3x", &info), ENOENT);
  EXPECT_EQ(info.vendor, 0x1111);
}

TEST_F(FakeSysfs, BrokenIdentityIsAnErrorAndLeavesTheOutputAlone) {
  struct Case {
    const char* uevent;
  };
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
    AddHidraw(std::string(kSeatHid) + "/x" + name, name, c.uevent, testdesc::kBootMouse);
    HidrawSysfsInfo info;
    info.vendor = 0x1111;
    EXPECT_EQ(ReadHidrawSysfs(root_.string(), name, &info), EIO) << c.uevent;
    EXPECT_EQ(info.vendor, 0x1111) << c.uevent;
  }
}

TEST_F(FakeSysfs, OversizeDescriptorFileIsReadOnlyOneBytePastTheLimit) {
  // The parser refuses it; the reader must not swallow an unbounded file.
  AddUsbDevice(kUsbPort, "0222", "1", "7");
  AddHidraw(kSeatHid, "hidraw5", kSeatUevent, std::vector<uint8_t>(100000, 0xB4));
  HidrawSysfsInfo info;
  ASSERT_EQ(ReadHidrawSysfs(root_.string(), "hidraw5", &info), 0);
  EXPECT_EQ(info.report_descriptor.size(), 4097u);
}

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
