// SPDX-License-Identifier: GPL-2.0-or-later
// What a hostile or careless folder holds under VORN's own file names: FIFOs, folders and
// links planted at vorn.log, drive.log, vorn.cfg and vo_scan.id. Nothing hangs, nothing is
// written through a link, and the user is told where VORN refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "device/config_file.h"
#include "scan/scan_drive_id.h"
#include "support/device_harness.h"
#include "support/files.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

void WriteText(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class OwnFiles : public ::testing::Test {
 protected:
  fs::path File(std::string_view name) const { return s.h.v.File(name); }
  // An identified drive, then a logged LBA scan of the whole tiny drive; with `advanced`, the
  // advanced log is switched on in the menu (item 9).
  void LoggedScan(bool advanced) {
    if (!fs::exists(fs::symlink_status(File("vorn.cfg"))))
      WriteText(File("vorn.cfg"), "#DEVICE=1\r\n#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n");
    s.h.Start();
    s.h.Run();
    s.h.Command("i");
    s.h.Type("scan\r");
    if (advanced) {
      for (int i = 0; i < 8; ++i) s.h.Extended(kDown);
      s.h.Key(' ');
    }
    s.h.Extended(kF4);
    s.h.Run();
  }
  // The command area (columns 1-59), rows joined with line breaks, trailing blanks cut.
  std::string Screen() const {
    std::string text;
    for (int row = 3; row <= 24; ++row) {
      std::string line = s.h.Text(1, row, 59);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    return text;
  }

  BenchScenario s{kTinyBench};
};

TEST_F(OwnFiles, FifosAtTheLogsNeitherHangTheScanNorAreReplaced) {
  ASSERT_EQ(::mkfifo(File("vorn.log").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(File("drive.log").c_str(), 0600), 0);
  LoggedScan(true);
  EXPECT_THAT(Screen(), HasSubstr("Cannot create drive.log: Not a regular file.\n"
                                  "The advanced log is incomplete.\n"));
  EXPECT_THAT(Screen(), HasSubstr("Done.\nVORN>"));
  EXPECT_TRUE(fs::is_fifo(File("vorn.log")));
  EXPECT_TRUE(fs::is_fifo(File("drive.log")));
}

TEST_F(OwnFiles, LinksAtTheLogsAreRefusedAndTheirTargetsKept) {
  const TempDir elsewhere;
  WriteText(elsewhere.path() / "passwd", "root:x:0:0\n");
  fs::create_symlink(elsewhere.path() / "passwd", File("vorn.log"));
  fs::create_symlink(elsewhere.path() / "passwd", File("drive.log"));
  LoggedScan(true);
  EXPECT_EQ(ReadFile(elsewhere.path() / "passwd"), "root:x:0:0\n");
  EXPECT_THAT(Screen(), HasSubstr("Cannot open vorn.log: Is a symbolic link.\n"
                                  "The scan goes on without its log.\n"));
  EXPECT_THAT(Screen(), HasSubstr("Cannot create drive.log: Is a symbolic link.\n"));
  EXPECT_THAT(Screen(), HasSubstr("Done.\nVORN>"));
}

// A vo_scan.id that cannot be opened names no drive: the drive counts as a different one and
// the range starts over, with a line that says why.
TEST_F(OwnFiles, FolderAtTheScanIdResetsTheRangeAndSaysWhy) {
  fs::create_directory(File("vo_scan.id"));
  WriteText(
      File("vorn.cfg"),
      "#DEVICE=1\r\n#SCAN_LBA=1\r\n#SCAN_LOG=1\r\n#SCAN_STARTLBA=500\r\n#SCAN_ENDLBA=999\r\n");
  LoggedScan(false);
  EXPECT_THAT(Screen(), HasSubstr("vo_scan.id not used (Is a directory): the range is reset.\n"));
  EXPECT_EQ(s.h.v.scan_settings.start_lba, 0);
  EXPECT_THAT(ReadFile(File("vorn.log")), HasSubstr("LBA scan from 0\r\n"));
  EXPECT_TRUE(fs::is_directory(File("vo_scan.id")));
}

// When the disk takes no more (a file size limit stands for a full disk) the new vo_scan.id
// cannot be written: the old one stays whole rather than emptied.
TEST_F(OwnFiles, ScanIdThatCannotBeReplacedStaysWhole) {
  LoggedScan(false);
  const std::string before = ReadFile(File("vo_scan.id"));
  ASSERT_EQ(before.size(), 512u);
  s.h.v.drive.identify[27] ^= 1;  // a different drive: the file is rewritten
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = RememberScanDrive(s.h.v);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(File("vo_scan.id")), before);
}

// A vorn.cfg far larger than any configuration is neither read nor rewritten, and start-up
// says so; the settings are the defaults (the device list at start-up), and the choice made
// there is not stored over it.
TEST_F(OwnFiles, ConfigurationOverTheCapIsNotUsedAndSaidSo) {
  const std::string big = "#DEVICE=1\r\n" + std::string(kMaxConfigBytes, 'x');
  WriteText(File("vorn.cfg"), big);
  s.h.startup_device = std::nullopt;
  s.h.Type("1", 3'000'000);
  s.h.Start();
  s.h.Run();
  EXPECT_THAT(Screen(), HasSubstr("Device Select"));
  EXPECT_THAT(Screen(), HasSubstr("vorn.cfg is over 64 KiB: its settings are not used."));
  EXPECT_EQ(ReadFile(File("vorn.cfg")), big);
}

// A FIFO at vorn.cfg reads as no file: start-up shows the device list instead of a blank
// screen, and the choice is not stored over the FIFO.
TEST_F(OwnFiles, FifoAtTheConfigurationShowsTheDeviceListAndStaysAFifo) {
  ASSERT_EQ(::mkfifo(File("vorn.cfg").c_str(), 0600), 0);
  s.h.startup_device = std::nullopt;
  s.h.Type("1", 3'000'000);
  s.h.Start();
  s.h.Run();
  EXPECT_THAT(Screen(), HasSubstr("Device Select"));
  EXPECT_EQ(s.h.v.dev.number, 1);
  EXPECT_TRUE(fs::is_fifo(File("vorn.cfg")));
}

// vorn.cfg kept elsewhere through a link is rewritten there, keeping its mode; a read-only
// one is left as it is.
TEST_F(OwnFiles, ConfigurationThroughALinkIsRewrittenAtItsTargetAndReadOnlyOneKept) {
  const TempDir elsewhere;
  const fs::path target = elsewhere.path() / "vorn.cfg";
  WriteText(target, "#SCAN_LOG=1\r\n#DEVICE=3\r\n");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(target, File("vorn.cfg"));
  s.h.Start();
  s.h.Run();
  EXPECT_EQ(s.h.v.dev.number, 3);
  s.h.Type("port\r");
  s.h.Type("1", 3'000'000);
  s.h.Run();
  EXPECT_TRUE(fs::is_symlink(File("vorn.cfg")));
  EXPECT_EQ(ReadFile(target), "#SCAN_LOG=1\r\n#DEVICE=1\r\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);

  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  s.h.Type("port\r");
  s.h.Type("5", 3'000'000);
  s.h.Run();
  EXPECT_EQ(s.h.v.dev.number, 5);
  EXPECT_EQ(ReadFile(target), "#SCAN_LOG=1\r\n#DEVICE=1\r\n") << "read-only: kept";
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::group_read);
}

// The capture file and the help file: a link at vorn_rx.buf is not written through, and a FIFO
// at VORN.HLP is not waited on.
TEST_F(OwnFiles, CaptureAndHelpFilesAreNeitherFollowedNorWaitedOn) {
  const TempDir elsewhere;
  WriteText(elsewhere.path() / "passwd", "root:x:0:0\n");
  fs::create_symlink(elsewhere.path() / "passwd", File("vorn_rx.buf"));
  ASSERT_EQ(::mkfifo(File("VORN.HLP").c_str(), 0600), 0);
  WriteText(File("vorn.cfg"), "#DEVICE=1\r\n");
  s.h.Start();
  s.h.Run();
  s.h.Command("rx");
  EXPECT_THAT(Screen(), HasSubstr("ERROR: Can't write!"));
  EXPECT_EQ(ReadFile(elsewhere.path() / "passwd"), "root:x:0:0\n");
  s.h.Command("smart help data");
  EXPECT_THAT(Screen(), HasSubstr("VORN.HLP not found!"));
  EXPECT_TRUE(fs::is_fifo(File("VORN.HLP")));
}

}  // namespace
}  // namespace vorn::test
