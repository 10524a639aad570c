// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a bench file with toml++: every key checked, every error with its line.
#include <sys/stat.h>
#include <toml++/toml.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "device/ata.h"
#include "device/file_identity.h"
#include "sim/bench.h"
#include "sim/drive_lock.h"
#include "sim/identify_words.h"
#include "sim/sector_file.h"
#include "sim/small_file.h"

namespace vorn::sim {
namespace {

// The key in quotes, built by appending: GCC 12 misreads the chained form (-Wrestrict).
std::string Quote(std::string_view key) {
  std::string s;
  s.reserve(key.size() + 2);
  s.append(1, '\'').append(key).append(1, '\'');
  return s;
}

// Size limits for ReadSmallFile: 4 MiB for a bench, 64 KiB for an identify file. 256 hex words
// with single separators need about 1.3 KB, so generous spacing still fits.
constexpr size_t kMaxBenchBytes = 4u << 20;
constexpr size_t kMaxIdentifyBytes = 64u << 10;
// What a device may offer RX: far more than any capture, far less than memory.
constexpr size_t kMaxRxDataBytes = 64u << 20;
// Media rates in MB/s: from an old drive's crawl to beyond any disk.
constexpr double kMinRate = 0.1, kMaxRate = 2000;
// The most sectors 48-bit addressing counts: capacity, hpa and defects stay below.
constexpr auto kMaxSectors = static_cast<int64_t>(ata::kLba48Sectors);

int LineOf(const toml::node& n) {
  return static_cast<int>(n.source().begin.line);
}

// The line of `key` in the table, or the table's own line when the key is absent.
int LineOf(const toml::table& t, std::string_view key) {
  const toml::node* n = t.get(key);
  return n ? LineOf(*n) : LineOf(t);
}

// Carries the caller's name, base folder and error string by reference, so it must not outlive
// them. Each check returns false after Fail has written the error, and callers stop at the first
// false, so the error describes the first problem met.
struct Reader {
  const std::string& name;
  const std::filesystem::path& base;
  std::string& error;

  // Returns false so that a check can report and give up in one statement.
  bool Fail(int line, const std::string& what) {
    error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool Fail(const toml::source_region& where, const std::string& what) {
    return Fail(static_cast<int>(where.begin.line), what);
  }

  // The range is checked on the full 64-bit value before the cast, so nothing is cut off as long
  // as lo and hi fit T. A float such as 5.0 is no TOML integer and is refused. On failure `out`
  // keeps its old value.
  template <typename T>
  bool Int(const toml::node& n, std::string_view key, int64_t lo, int64_t hi, T& out) {
    const auto* v = n.as_integer();
    if (!v) return Fail(n.source(), Quote(key) + " must be an integer");
    const int64_t x = v->get();
    if (x < lo || x > hi)
      return Fail(n.source(), Quote(key) + " must be from " + std::to_string(lo) + " to " +
                                  std::to_string(hi) + ", not " + std::to_string(x));
    out = static_cast<T>(x);
    return true;
  }

  bool String(const toml::node& n, std::string_view key, std::string& out) {
    const auto* v = n.as_string();
    if (!v) return Fail(n.source(), Quote(key) + " must be a string");
    out = v->get();
    return true;
  }

  // Text a drive shows in its identify words: one byte per character, so printable ASCII.
  bool Text(const toml::node& n, std::string_view key, size_t max, std::string& out) {
    if (!String(n, key, out)) return false;
    // Bytes of a UTF-8 sequence fail here whether char is signed or not: they are either negative,
    // so below 20h, or above 7Eh. `out` already holds the refused text at this point.
    if (std::any_of(out.begin(), out.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
      return Fail(n.source(), Quote(key) + " takes printable ASCII characters only");
    if (out.size() > max)
      return Fail(n.source(),
                  Quote(key) + " is longer than " + std::to_string(max) + " characters");
    return true;
  }

  bool Bool(const toml::node& n, std::string_view key, bool& out) {
    const auto* v = n.as_boolean();
    if (!v) return Fail(n.source(), Quote(key) + " must be true or false");
    out = v->get();
    return true;
  }

  bool Path(const toml::node& n, std::string_view key, std::filesystem::path& out) {
    std::string s;
    if (!String(n, key, s)) return false;
    if (s.empty()) return Fail(n.source(), Quote(key) + " is empty");
    // A TOML string can hold a NUL through an escape, and it would cut the path short wherever it
    // is passed on as a C string.
    if (s.size() > 4096 || s.find('\0') != std::string::npos)
      return Fail(n.source(), Quote(key) + " is not a usable path");
    out = std::filesystem::path(s).is_absolute() ? std::filesystem::path(s) : base / s;
    return true;
  }

  // Combines the bits of the listed names: a repeated name changes nothing and an empty list gives
  // 0. An element that is not a string fails with the same message as an unknown name, which lists
  // the accepted ones.
  bool Names(const toml::node& n, std::string_view key,
             std::initializer_list<std::pair<std::string_view, uint8_t>> known, uint8_t& out) {
    const auto* a = n.as_array();
    if (!a) return Fail(n.source(), Quote(key) + " must be a list of names");
    out = 0;
    for (const toml::node& e : *a) {
      const auto* s = e.as_string();
      auto it = std::find_if(known.begin(), known.end(),
                             [&](const auto& k) { return s && k.first == s->get(); });
      if (it == known.end()) {
        std::string list;
        for (const auto& k : known) list += (list.empty() ? "" : ", ") + std::string(k.first);
        return Fail(e.source(), Quote(key) + " takes " + list);
      }
      out |= it->second;
    }
    return true;
  }

  bool Rate(const toml::node& n, DriveDescription& d) {
    const auto* a = n.as_array();
    double v[2] = {};
    if (!a || a->size() != 2)
      return Fail(n.source(), "'mb_per_s' must be two numbers: outer and inner zone");
    for (size_t i = 0; i < 2; ++i) {
      const toml::node& e = *a->get(i);
      // Whole numbers count too, so [60, 35] is as good as [60.0, 35.0].
      if (auto f = e.value<double>(); f && (e.is_integer() || e.is_floating_point()))
        v[i] = *f;
      else
        return Fail(e.source(), "'mb_per_s' must be two numbers: outer and inner zone");
    }
    // Written as a negated "all hold" because TOML allows nan, which fails every comparison and so
    // is refused here. [60, 35] passes, [35, 60] does not, and two equal rates do.
    if (!(v[1] >= kMinRate && v[0] >= v[1] && v[0] <= kMaxRate))
      return Fail(n.source(), "'mb_per_s' needs 0.1 <= inner <= outer <= 2000");
    d.mb_outer = v[0];
    d.mb_inner = v[1];
    return true;
  }

  // Defect and Drive are defined further down, after the key tables they read.
  bool Defect(const toml::table& t, DriveDescription& d);
  bool Drive(const toml::table& t, DriveDescription& d);
  bool Channel(const toml::table& t, BenchDescription& b, std::array<int, 5>& lines);
  bool LoadIdentify(DriveDescription& d);
  bool Resolve(const toml::table& t, DriveDescription& d);
  bool LoadSmartFiles(DriveDescription& d);
};

// A plain function pointer, so the key tables can be constexpr; bounds and target field are
// therefore template arguments of the readers, not run-time data.
template <typename Rec>
using KeyReader = bool (*)(Reader&, const toml::node&, std::string_view, Rec&);

template <typename Rec>
struct Key {
  std::string_view name;
  KeyReader<Rec> read;
};

// Reads every key of `t` through its entry in `keys`; `what` names the table in messages.
template <typename Rec, size_t N>
bool ReadKeys(Reader& r, const toml::table& t, const Key<Rec> (&keys)[N], std::string_view what,
              Rec& out) {
  // toml++ keeps a table's keys sorted by name, so they arrive in that order and not as written in
  // the file. An entry must not count on another key having been read; checks across keys belong
  // in Resolve, Defect or Drive, after this loop.
  for (auto&& [key, n] : t) {
    const std::string_view k = key.str();
    const auto* entry = std::find_if(std::begin(keys), std::end(keys),
                                     [&](const Key<Rec>& e) { return e.name == k; });
    if (entry == std::end(keys))
      return r.Fail(key.source(), "unknown key " + Quote(k) + " in " + std::string(what));
    if (!entry->read(r, n, k, out)) return false;
  }
  return true;
}

using Node = const toml::node&;
using Name = std::string_view;

template <int64_t Lo, int64_t Hi, typename Rec, typename T, T Rec::*Field>
bool IntKey(Reader& r, Node n, Name k, Rec& s) {
  return r.Int(n, k, Lo, Hi, s.*Field);
}

// An absent key leaves the optional empty, which Resolve and LoadIdentify tell apart from a given
// 0. So `capacity = 0` stays 0 even when the identify words state a capacity.
template <int64_t Lo, int64_t Hi, typename T, std::optional<T> DriveDescription::*Field>
bool OptionalKey(Reader& r, Node n, Name k, DriveDescription& d) {
  T v = 0;
  if (!r.Int(n, k, Lo, Hi, v)) return false;
  d.*Field = v;
  return true;
}

// `auto Field` lets one reader serve members of different types, as long as a std::string can be
// assigned to them. The field is written only once the text has passed.
template <size_t Max, auto Field>
bool TextKey(Reader& r, Node n, Name k, DriveDescription& d) {
  std::string s;
  if (!r.Text(n, k, Max, s)) return false;
  d.*Field = std::move(s);
  return true;
}

template <typename Rec, bool Rec::*Field>
bool BoolKey(Reader& r, Node n, Name k, Rec& s) {
  return r.Bool(n, k, s.*Field);
}

bool ErrorKey(Reader& r, Node n, Name k, DefectDescription& e) {
  return r.Names(n, k,
                 {{"unc", ata::kErrorUnc},
                  {"idnf", ata::kErrorIdnf},
                  {"amnf", ata::kErrorAmnf},
                  {"t0nf", ata::kErrorTk0nf},
                  {"abrt", ata::kErrorAbrt},
                  {"bbk", ata::kErrorBbk}},
                 e.error);
}

// These ranges bound each key alone. Limits that depend on another key or on the drive's size are
// checked in Reader::Defect and Reader::Resolve.
constexpr Key<DefectDescription> kDefectKeys[] = {
    {"lba", IntKey<0, kMaxSectors - 1, DefectDescription, uint64_t, &DefectDescription::lba>},
    {"count", IntKey<1, 0x0FFFFFFF, DefectDescription, uint32_t, &DefectDescription::count>},
    {"error", ErrorKey},
    {"repairable", BoolKey<DefectDescription, &DefectDescription::repairable>},
    {"delay_ms", IntKey<0, 60'000, DefectDescription, uint32_t, &DefectDescription::delay_ms>},
    {"busy_ms", IntKey<0, 600'000, DefectDescription, uint32_t, &DefectDescription::busy_ms>},
    {"flaky", IntKey<0, 1'000'000, DefectDescription, uint32_t, &DefectDescription::flaky>},
};

bool PathKey(Reader& r, Node n, Name k, DriveDescription& d) {
  return r.Path(n, k, d.media);
}

// Only the path and its line are kept here. The file is read in LoadIdentify, once all keys are
// known, because the bench's own keys are written over its words.
bool IdentifyKey(Reader& r, Node n, Name k, DriveDescription& d) {
  d.identify_line = static_cast<int>(n.source().begin.line);
  return r.Path(n, k, d.identify);
}

// The whole file is read now, so that a file the drive cannot offer is refused at start-up.
bool RxDataKey(Reader& r, Node n, Name k, DriveDescription& d) {
  if (!r.Path(n, k, d.rx_data)) return false;
  std::string bytes;
  const SmallFile read = ReadSmallFile(d.rx_data, kMaxRxDataBytes, bytes);
  if (read != SmallFile::kRead)
    return r.Fail(n.source(), "'rx_data' file '" + d.rx_data.string() + "' " +
                                  SmallFileProblem(read, kMaxRxDataBytes));
  if (bytes.size() % 2)
    return r.Fail(n.source(), "'rx_data' file '" + d.rx_data.string() +
                                  "' has an odd number of bytes: the drive offers whole words");
  // Bytes pair up low byte first: 34h 12h becomes the word 1234h.
  d.rx_words.clear();
  for (size_t i = 0; i < bytes.size(); i += 2)
    d.rx_words.push_back(static_cast<uint16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return true;
}

// Keeps the key's line for LoadSmartFiles, which reads the file only after the drive's features
// are settled and reports its errors at that line.
template <std::filesystem::path DriveDescription::*Field, int DriveDescription::*Line>
bool SectorFileKey(Reader& r, Node n, Name k, DriveDescription& d) {
  d.*Line = static_cast<int>(n.source().begin.line);
  return r.Path(n, k, d.*Field);
}

// The list replaces the default features instead of adding to them. An empty list is still a given
// value, so Resolve does not fill in the defaults, though it may add lba48 for a large drive.
bool FeaturesKey(Reader& r, Node n, Name k, DriveDescription& d) {
  uint8_t f = 0;
  if (!r.Names(n, k,
               {{"smart", kFeatSmart},
                {"security", kFeatSecurity},
                {"hpa", kFeatHpa},
                {"aam", kFeatAam},
                {"lba48", kFeatLba48}},
               f))
    return false;
  d.features = f;
  return true;
}

bool AamKey(Reader& r, Node n, Name k, DriveDescription& d) {
  uint8_t level = 0;
  if (!r.Int(n, k, 0, 0xFE, level)) return false;
  // Int has already limited the level to 0 to 254; this closes the gap between. 0 and 128 pass,
  // 100 is refused here and 255 was refused above.
  if (level && level < 0x80)
    return r.Fail(n.source(), "'aam_level' must be 0 (off) or from 128 to 254");
  d.aam_level = level;
  return true;
}

bool RateKey(Reader& r, Node n, Name, DriveDescription& d) {
  return r.Rate(n, d);
}

bool DefectsKey(Reader& r, Node n, Name, DriveDescription& d) {
  const auto* a = n.as_array();
  if (!a || !a->is_array_of_tables())
    return r.Fail(n.source(), "'defect' must be [[drive.defect]] tables");
  // as_table() cannot be null here, since is_array_of_tables() has vouched for each element.
  for (const toml::node& e : *a)
    if (!r.Defect(*e.as_table(), d)) return false;
  return true;
}

// Cylinders, heads and sectors start at 1, but capacity may be 0, which marks a drive sized by its
// CHS geometry. The seed stops at INT64_MAX because TOML integers are signed 64-bit.
constexpr Key<DriveDescription> kDriveKeys[] = {
    {"device", IntKey<1, 10, DriveDescription, int, &DriveDescription::device>},
    {"model", TextKey<40, &DriveDescription::model>},
    {"serial", TextKey<20, &DriveDescription::serial>},
    {"firmware", TextKey<8, &DriveDescription::firmware>},
    {"cylinders", OptionalKey<1, 65535, uint32_t, &DriveDescription::cylinders>},
    {"heads", OptionalKey<1, 255, uint32_t, &DriveDescription::heads>},
    {"sectors", OptionalKey<1, 255, uint32_t, &DriveDescription::sectors>},
    {"capacity", OptionalKey<0, kMaxSectors, uint64_t, &DriveDescription::capacity>},
    {"media", PathKey},
    {"identify", IdentifyKey},
    {"rx_data", RxDataKey},
    {"smart_data",
     SectorFileKey<&DriveDescription::smart_data, &DriveDescription::smart_data_line>},
    {"smart_thresholds",
     SectorFileKey<&DriveDescription::smart_thresholds, &DriveDescription::smart_thresholds_line>},
    {"rpm", IntKey<3600, 15000, DriveDescription, uint32_t, &DriveDescription::rpm>},
    {"mb_per_s", RateKey},
    {"features", FeaturesKey},
    {"error_data", BoolKey<DriveDescription, &DriveDescription::error_data>},
    {"track0_found", BoolKey<DriveDescription, &DriveDescription::track0_found>},
    {"spinup_ms", IntKey<0, 60'000, DriveDescription, uint32_t, &DriveDescription::spinup_ms>},
    {"reset_ms", IntKey<0, 30'000, DriveDescription, uint32_t, &DriveDescription::reset_ms>},
    {"seek_track_us",
     IntKey<0, 100'000, DriveDescription, uint32_t, &DriveDescription::seek_track_us>},
    {"seek_full_us",
     IntKey<0, 1'000'000, DriveDescription, uint32_t, &DriveDescription::seek_full_us>},
    {"jitter_us", IntKey<0, 1'000'000, DriveDescription, uint32_t, &DriveDescription::jitter_us>},
    {"seed", IntKey<0, INT64_MAX, DriveDescription, uint64_t, &DriveDescription::seed>},
    {"hpa", OptionalKey<1, kMaxSectors, uint64_t, &DriveDescription::hpa>},
    {"password", TextKey<32, &DriveDescription::password>},
    {"aam_level", AamKey},
    {"defect", DefectsKey},
};

bool Reader::Defect(const toml::table& t, DriveDescription& d) {
  DefectDescription e;
  e.line = static_cast<int>(t.source().begin.line);
  if (!ReadKeys(*this, t, kDefectKeys, "[[drive.defect]]", e)) return false;
  // Asks the table, not the value: 0 is a valid lba, so the field cannot show whether the key was
  // given.
  if (!t.contains("lba")) return Fail(t.source(), "a defect needs 'lba'");
  // A flaky defect that names no error, or gives an empty list, reports UNC.
  if (e.flaky && !e.error) e.error = ata::kErrorUnc;
  if (e.flaky && e.count > 65536)
    return Fail(t.source(), "a flaky defect covers at most 65536 sectors");
  d.defects.push_back(e);
  return true;
}

bool Reader::Drive(const toml::table& t, DriveDescription& d) {
  d.line = LineOf(t);
  if (!ReadKeys(*this, t, kDriveKeys, "[[drive]]", d)) return false;
  if (!t.contains("device")) return Fail(t.source(), "a drive needs 'device' (1 to 10)");
  // The order matters: LoadSmartFiles dereferences d.features, which is certain to hold a value
  // only after Resolve.
  return Resolve(t, d) && LoadSmartFiles(d);
}

// A real drive's words, with the keys the bench gives beside them written over the words they
// describe; what the bench leaves open comes from the words.
bool Reader::LoadIdentify(DriveDescription& d) {
  IdentifyBlock w;
  std::string why;
  if (!LoadIdentifyFile(d.identify, w, why))
    return Fail(d.identify_line, "identify file '" + d.identify.string() + "' " + why);
  // Must come before the lines below fill the optionals. Until then a set optional means the bench
  // gave that key; afterwards it could just as well have come from the words themselves.
  WriteBenchKeys(w, d);
  d.identify_words.assign(w.begin(), w.end());
  // Identify words 1, 3 and 6 are the default cylinders, heads and sectors per track. Each is
  // taken only where the bench gave no key of its own.
  if (!d.cylinders) d.cylinders = w[1];
  if (!d.heads) d.heads = w[3];
  if (!d.sectors) d.sectors = w[6];
  if (!d.capacity) d.capacity = CapacityInIdentify(w);
  if (!d.features) d.features = FeaturesInIdentify(w);
  return true;
}

// The SMART sectors of a real drive, read once when the bench is read.
bool Reader::LoadSmartFiles(DriveDescription& d) {
  // Each entry refers to the drive's own fields, so assigning f.bytes in the loop stores the
  // sector in `d` although the entries are const.
  const struct {
    std::string_view key;
    const std::filesystem::path& file;
    int line;
    std::optional<std::array<uint8_t, 512>>& bytes;
  } files[] = {
      {"smart_data", d.smart_data, d.smart_data_line, d.smart_data_bytes},
      {"smart_thresholds", d.smart_thresholds, d.smart_thresholds_line, d.smart_threshold_bytes}};
  for (const auto& f : files) {
    if (f.file.empty()) continue;
    // The key's node is not at hand here, so a source region is made from the stored line; Fail
    // uses nothing but its first line.
    const toml::source_region at{{static_cast<toml::source_index>(f.line), 1}, {}, nullptr};
    if (!(*d.features & kFeatSmart)) return Fail(at, Quote(f.key) + " needs the \"smart\" feature");
    SectorBytes bytes;
    if (!LoadSectorFile(f.file, bytes))
      return Fail(at, std::string(f.key) + " file '" + f.file.string() +
                          "' is missing or is neither 512 bytes nor 512 hex bytes");
    f.bytes = bytes;
  }
  return true;
}

// Fills what the bench left open from the identify file or the defaults, then checks the
// drive as a whole; each complaint points at the key it is about.
bool Reader::Resolve(const toml::table& t, DriveDescription& d) {
  // Runs before the defaults, which gives the order of precedence: the bench's key, then the
  // identify words, then the default.
  if (!d.identify.empty() && !LoadIdentify(d)) return false;
  if (!d.heads) d.heads = 16;
  if (!d.sectors) d.sectors = 63;
  if (!d.cylinders) d.cylinders = 16383;
  // From here on cylinders, heads, sectors and capacity all hold values, so the dereferences below
  // are valid. Capacity 0 means the size comes from the geometry: the defaults give 16383 x 16 x
  // 63 = 16,514,064 sectors.
  if (!d.capacity) d.capacity = 0;
  if (!d.features) d.features = kFeatSmart | kFeatSecurity | kFeatHpa | kFeatAam;
  if (d.media.empty()) d.media = base / ("drive" + std::to_string(d.device) + ".img");
  const uint64_t native =
      *d.capacity ? *d.capacity : uint64_t{*d.cylinders} * *d.heads * *d.sectors;
  // 2^28 is 268,435,456: 65535 x 16 x 255 = 267,382,800 sectors still fits, and 17 heads would
  // not.
  if (!*d.capacity && native > ata::kLba28Sectors) {
    const char* keys[] = {"capacity", "cylinders", "heads", "sectors", "identify"};
    // Puts the complaint on the first of these keys that the bench really gives. If there is none,
    // the empty name is not found in the table and LineOf falls back to the line of the drive.
    const auto* key = std::find_if(std::begin(keys), std::end(keys),
                                   [&](const char* k) { return t.contains(k); });
    return Fail(LineOf(t, key == std::end(keys) ? "" : *key),
                "a CHS drive cannot be larger than 2^28 sectors");
  }
  // An hpa equal to the full size is allowed.
  if (d.hpa && *d.hpa > native)
    return Fail(LineOf(t, "hpa"),
                "'hpa' lies beyond the drive's " + std::to_string(native) + " sectors");
  if (d.hpa && (!*d.capacity || !(*d.features & kFeatHpa)))
    return Fail(LineOf(t, "hpa"), "'hpa' needs an LBA drive with the \"hpa\" feature");
  // Sectors beyond 28-bit reach are reached only by the 48-bit commands.
  if (native > ata::kLba28Sectors) d.features = *d.features | kFeatLba48;
  if (!d.password.empty() && !(*d.features & kFeatSecurity))
    return Fail(LineOf(t, "password"), "'password' needs the \"security\" feature");
  // Sorted by start, so comparing each defect with the one before it finds any overlap. A defect
  // at 100 with count 8 covers 100 to 107: the next may start at 108, but not at 107.
  std::sort(d.defects.begin(), d.defects.end(),
            [](const DefectDescription& a, const DefectDescription& b) { return a.lba < b.lba; });
  for (size_t i = 0; i < d.defects.size(); ++i) {
    const DefectDescription& e = d.defects[i];
    // The end is exclusive: on a drive of 1000 sectors, lba 999 with count 1 fits and count 2 does
    // not.
    if (uint64_t{e.lba} + e.count > native)
      return Fail(e.line,
                  "the defect lies beyond the drive's " + std::to_string(native) + " sectors");
    if (i && d.defects[i - 1].lba + d.defects[i - 1].count > e.lba)
      return Fail(e.line,
                  "the defect overlaps the one at line " + std::to_string(d.defects[i - 1].line));
  }
  return true;
}

bool Reader::Channel(const toml::table& t, BenchDescription& b, std::array<int, 5>& lines) {
  // Both values go into locals first, because "floating" sorts before "index" and is met before
  // the channel is known. -1 marks a missing index, and a channel without `floating` gets FFh.
  int index = -1;
  uint8_t floating = 0xFF;
  for (auto&& [key, n] : t) {
    const std::string_view k = key.str();
    bool ok = true;
    if (k == "index")
      ok = Int(n, k, 0, 4, index);
    else if (k == "floating")
      ok = Int(n, k, 0, 255, floating);
    else
      ok = Fail(key.source(), "unknown key '" + std::string(k) + "' in [[channel]]");
    if (!ok) return false;
  }
  if (index < 0) return Fail(t.source(), "a channel needs 'index' (0 to 4)");
  const auto i = static_cast<size_t>(index);
  // A slot of 0 means the channel has not been seen, which works because TOML lines count from 1.
  if (lines[i])
    return Fail(LineOf(t, "index"), "channel " + std::to_string(index) +
                                        " is already given at line " + std::to_string(lines[i]));
  lines[i] = LineOf(t);
  b.floating[i] = floating;
  return true;
}

// A file of the bench: where it is and what it is, for the check that no drive writes over
// another file of the bench.
struct BenchFile {
  std::filesystem::path path;
  std::string what;   // "the identify file"
  std::string owner;  // " of the drive at line 3"
  int line = 0;       // of the key that names it
  bool written = false;
  bool prefix = false;  // every name that starts with `path` (the state save's temporaries)
};

// Every file a drive reads or writes. A key that names another file adds a line here.
void AddFilesOf(const DriveDescription& d, const toml::table& t, std::vector<BenchFile>& files) {
  const std::string of = " of the drive at line " + std::to_string(d.line);
  // The media, state, lock and temporary names all derive from the media path, so their clashes
  // are reported at that key, or at the drive's own line when the default media name is used.
  const int media = LineOf(t, "media");
  if (!d.identify.empty()) files.push_back({d.identify, "the identify file", of, d.identify_line});
  if (!d.rx_data.empty())
    files.push_back({d.rx_data, "the rx_data file", of, LineOf(t, "rx_data")});
  if (!d.smart_data.empty())
    files.push_back({d.smart_data, "the smart_data file", of, d.smart_data_line});
  if (!d.smart_thresholds.empty())
    files.push_back({d.smart_thresholds, "the smart_thresholds file", of, d.smart_thresholds_line});
  files.push_back({d.media, "the media", of, media, true});
  files.push_back({StateFileOf(d.media), "the state file", of, media, true});
  // Made and removed by every run, and cleared by every save: a file under such a name is lost.
  files.push_back({LockFileOf(d.media), "the lock file", of, media, true});
  // Stands for every name that begins with the state file's name plus ".tmp", whatever follows.
  std::filesystem::path temporaries = StateFileOf(d.media);
  temporaries += ".tmp";
  files.push_back({temporaries, "a temporary name of the state file", of, media, true, true});
}

// `file` is one of the names `prefix` stands for: in its folder, starting with its name.
bool UnderPrefix(const std::filesystem::path& file, const std::filesystem::path& prefix) {
  const std::filesystem::path f = Resolved(file), p = Resolved(prefix);
  // rfind from position 0 can match only at the start, so this is a "starts with" test.
  return f.parent_path() == p.parent_path() &&
         f.filename().string().rfind(p.filename().string(), 0) == 0;
}

bool Clash(const BenchFile& a, const BenchFile& b) {
  // Files that are only read may be shared: two drives can use the same identify file.
  if (!a.written && !b.written) return false;
  // Two prefix entries are not compared with each other, since drives that share a media path
  // already clash on the media entry. Otherwise exactly one side is the prefix, and the other path
  // is tested against it.
  if (a.prefix || b.prefix)
    return !(a.prefix && b.prefix) &&
           UnderPrefix(a.prefix ? b.path : a.path, a.prefix ? a.path : b.path);
  return SameFile(a.path, b.path);
}

// A drive's media and state file must be files of their own: a remap or a save there would
// overwrite the bench file, a dump, or another drive's files. Told at the later of the two.
bool CheckFiles(Reader& r, const std::vector<BenchFile>& files) {
  // Compares each pair once, files of the same drive included, so a drive whose identify file is
  // its own media is refused too. Devices are unique from 1 to 10, so the list stays short enough
  // for comparing all pairs.
  for (size_t j = 0; j < files.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      const BenchFile &a = files[i], &b = files[j];
      if (Clash(a, b))
        return r.Fail(b.line, b.what + " '" + b.path.string() + "' is " + a.what + a.owner);
    }
  }
  return true;
}

}  // namespace

// Tries the file as text first, then as 512 raw bytes. The two cannot be confused: 256 four-digit
// words with separators take at least 1279 characters. `words` may be partly overwritten when this
// returns false.
bool LoadIdentifyFile(const std::filesystem::path& file, std::array<uint16_t, 256>& words,
                      std::string& why) {
  std::string data;
  const SmallFile read = ReadSmallFile(file, kMaxIdentifyBytes, data);
  if (read != SmallFile::kRead) {
    why = SmallFileProblem(read, kMaxIdentifyBytes);
    return false;
  }
  std::istringstream text(data);
  std::string token;
  size_t n = 0;
  while (text >> token && n < 256) {
    // Tokens are exactly four hex digits, so "0x1234" or "12" ends the text reading. The check
    // also keeps std::stoul from throwing.
    if (token.size() != 4 || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      break;
    words[n++] = static_cast<uint16_t>(std::stoul(token, nullptr, 16));
  }
  if (n == 256 && !(text >> token)) return true;
  if (data.size() != 512) {
    why = "is neither 512 bytes nor 256 hex words";
    return false;
  }
  // Low byte first, whatever the host's byte order. The uint8_t casts matter where char is signed:
  // a low byte of F0h would otherwise extend its sign and set all the high bits.
  for (size_t i = 0; i < 256; ++i)
    words[i] = static_cast<uint16_t>(uint8_t(data[2 * i]) | uint8_t(data[2 * i + 1]) << 8);
  return true;
}

bool LoadIdentifyFile(const std::filesystem::path& file, std::vector<uint16_t>& words) {
  std::array<uint16_t, 256> w;
  std::string why;
  if (!LoadIdentifyFile(file, w, why)) return false;
  // Reached only on success, so unlike the array version this one leaves the caller's words
  // untouched when it fails.
  words.assign(w.begin(), w.end());
  return true;
}

namespace {

// Everything is collected in a local bench and moved to `out` at the very end, so a failed parse
// leaves `out` as it was. `bench_file` is null when the text did not come from a file.
bool ParseBenchAt(std::string_view text, const std::string& name,
                  const std::filesystem::path& base_dir, const std::filesystem::path* bench_file,
                  BenchDescription& out, std::string& error) {
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    std::string what(e.description());
    // Keeps the error on a single line even if the parser's description has line breaks.
    std::replace(what.begin(), what.end(), '\n', ' ');
    error = name + ":" + std::to_string(e.source().begin.line) + ": " + what;
    return false;
  }
  Reader r{name, base_dir, error};
  BenchDescription bench;
  std::array<int, 5> channel_lines{};
  std::vector<BenchFile> files;
  if (bench_file) files.push_back({*bench_file, "the bench file itself", "", 0});
  for (auto&& [key, n] : root) {
    const std::string_view k = key.str();
    const auto* a = n.as_array();
    if ((k != "drive" && k != "channel"))
      return r.Fail(key.source(), "unknown key '" + std::string(k) + "'");
    if (!a || !a->is_array_of_tables())
      return r.Fail(n.source(), Quote(k) + " must be [[" + std::string(k) + "]] tables");
    for (const toml::node& e : *a) {
      const toml::table& t = *e.as_table();
      if (k == "channel") {
        if (!r.Channel(t, bench, channel_lines)) return false;
        continue;
      }
      DriveDescription d;
      if (!r.Drive(t, d)) return false;
      // Only drives already accepted are searched, so the complaint lands on the second user of a
      // device number and names the line of the first.
      for (const DriveDescription& other : bench.drives)
        if (other.device == d.device)
          return r.Fail(LineOf(t, "device"), "device " + std::to_string(d.device) +
                                                 " is already taken by the drive at line " +
                                                 std::to_string(other.line));
      // Has to come before the move below empties `d`; the list keeps its own copies of the paths.
      AddFilesOf(d, t, files);
      bench.drives.push_back(std::move(d));
    }
  }
  // Waits until all drives are read, because a later drive may name a file that an earlier one
  // writes.
  if (!CheckFiles(r, files)) return false;
  out = std::move(bench);
  return true;
}

}  // namespace

bool ParseBench(std::string_view text, const std::string& name,
                const std::filesystem::path& base_dir, BenchDescription& out, std::string& error) {
  return ParseBenchAt(text, name, base_dir, nullptr, out, error);
}

bool LoadBenchFile(const std::filesystem::path& file, BenchDescription& out, std::string& error) {
  std::string text;
  const SmallFile read = ReadSmallFile(file, kMaxBenchBytes, text);
  if (read != SmallFile::kRead) {
    error = file.string() + ": the bench file " + SmallFileProblem(read, kMaxBenchBytes);
    return false;
  }
  // Relative paths start from the bench file's folder. For a bare "bench.toml" the parent path is
  // empty, so "disk.img" stays relative to the current directory.
  return ParseBenchAt(text, file.string(), file.parent_path(), &file, out, error);
}

}  // namespace vorn::sim
