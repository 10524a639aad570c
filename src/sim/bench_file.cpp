// Reading a bench file with toml++: every key checked, every error with its line.
#include <toml++/toml.h>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/bench.h"
#include "sim/sector_file.h"

namespace vorn::sim {
namespace {

// The key in quotes, built by appending: GCC 12 misreads the chained form (-Wrestrict).
std::string Quote(std::string_view key) {
  std::string s;
  s.reserve(key.size() + 2);
  s.append(1, '\'').append(key).append(1, '\'');
  return s;
}

struct Reader {
  const std::string& name;
  const std::filesystem::path& base;
  std::string& error;

  bool Fail(const toml::source_region& where, const std::string& what) {
    error = name + ":" + std::to_string(where.begin.line) + ": " + what;
    return false;
  }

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

  bool Text(const toml::node& n, std::string_view key, size_t max, std::string& out) {
    const auto* v = n.as_string();
    if (!v) return Fail(n.source(), Quote(key) + " must be a string");
    out = v->get();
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
    if (!Text(n, key, 4096, s)) return false;
    if (s.empty()) return Fail(n.source(), Quote(key) + " is empty");
    out = std::filesystem::path(s).is_absolute() ? std::filesystem::path(s) : base / s;
    return true;
  }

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
      if (auto f = e.value<double>(); f && (e.is_integer() || e.is_floating_point()))
        v[i] = *f;
      else
        return Fail(e.source(), "'mb_per_s' must be two numbers: outer and inner zone");
    }
    if (!(v[1] > 0 && v[0] >= v[1] && v[0] <= 2000))
      return Fail(n.source(), "'mb_per_s' needs 0 < inner <= outer <= 2000");
    d.mb_outer = v[0];
    d.mb_inner = v[1];
    return true;
  }

  bool Defect(const toml::table& t, DriveDescription& d);
  bool Drive(const toml::table& t, DriveDescription& d);
  bool Channel(const toml::table& t, BenchDescription& b);
  bool Resolve(DriveDescription& d);
  bool LoadSmartFiles(DriveDescription& d);
};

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

template <int64_t Lo, int64_t Hi, std::optional<uint32_t> DriveDescription::*Field>
bool OptionalKey(Reader& r, Node n, Name k, DriveDescription& d) {
  uint32_t v = 0;
  if (!r.Int(n, k, Lo, Hi, v)) return false;
  d.*Field = v;
  return true;
}

template <size_t Max, std::string DriveDescription::*Field>
bool TextKey(Reader& r, Node n, Name k, DriveDescription& d) {
  return r.Text(n, k, Max, d.*Field);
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

constexpr Key<DefectDescription> kDefectKeys[] = {
    {"lba", IntKey<0, 0x0FFFFFFF, DefectDescription, uint32_t, &DefectDescription::lba>},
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

bool IdentifyKey(Reader& r, Node n, Name k, DriveDescription& d) {
  d.identify_line = static_cast<int>(n.source().begin.line);
  return r.Path(n, k, d.identify);
}

template <std::filesystem::path DriveDescription::*Field, int DriveDescription::*Line>
bool SectorFileKey(Reader& r, Node n, Name k, DriveDescription& d) {
  d.*Line = static_cast<int>(n.source().begin.line);
  return r.Path(n, k, d.*Field);
}

bool FeaturesKey(Reader& r, Node n, Name k, DriveDescription& d) {
  uint8_t f = 0;
  if (!r.Names(n, k,
               {{"smart", kFeatSmart},
                {"security", kFeatSecurity},
                {"hpa", kFeatHpa},
                {"aam", kFeatAam}},
               f))
    return false;
  d.features = f;
  return true;
}

bool RateKey(Reader& r, Node n, Name, DriveDescription& d) {
  return r.Rate(n, d);
}

bool DefectsKey(Reader& r, Node n, Name, DriveDescription& d) {
  const auto* a = n.as_array();
  if (!a || !a->is_array_of_tables())
    return r.Fail(n.source(), "'defect' must be [[drive.defect]] tables");
  for (const toml::node& e : *a)
    if (!r.Defect(*e.as_table(), d)) return false;
  return true;
}

constexpr Key<DriveDescription> kDriveKeys[] = {
    {"device", IntKey<1, 10, DriveDescription, int, &DriveDescription::device>},
    {"model", TextKey<40, &DriveDescription::model>},
    {"serial", TextKey<20, &DriveDescription::serial>},
    {"firmware", TextKey<8, &DriveDescription::firmware>},
    {"cylinders", OptionalKey<1, 65535, &DriveDescription::cylinders>},
    {"heads", OptionalKey<1, 255, &DriveDescription::heads>},
    {"sectors", OptionalKey<1, 255, &DriveDescription::sectors>},
    {"capacity", OptionalKey<0, 0x0FFFFFFF, &DriveDescription::capacity>},
    {"media", PathKey},
    {"identify", IdentifyKey},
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
    {"hpa", OptionalKey<1, 0x0FFFFFFF, &DriveDescription::hpa>},
    {"password", TextKey<32, &DriveDescription::password>},
    {"aam_level", IntKey<0, 0xFE, DriveDescription, uint8_t, &DriveDescription::aam_level>},
    {"defect", DefectsKey},
};

bool Reader::Defect(const toml::table& t, DriveDescription& d) {
  DefectDescription e;
  e.line = static_cast<int>(t.source().begin.line);
  if (!ReadKeys(*this, t, kDefectKeys, "[[drive.defect]]", e)) return false;
  if (!t.contains("lba")) return Fail(t.source(), "a defect needs 'lba'");
  if (e.flaky && !e.error) e.error = ata::kErrorUnc;
  if (e.flaky && e.count > 65536)
    return Fail(t.source(), "a flaky defect covers at most 65536 sectors");
  d.defects.push_back(e);
  return true;
}

bool Reader::Drive(const toml::table& t, DriveDescription& d) {
  d.line = static_cast<int>(t.source().begin.line);
  if (!ReadKeys(*this, t, kDriveKeys, "[[drive]]", d)) return false;
  if (!t.contains("device")) return Fail(t.source(), "a drive needs 'device' (1 to 10)");
  if (d.aam_level && d.aam_level < 0x80)
    return Fail(t.source(), "'aam_level' must be 0 (off) or from 128 to 254");
  return Resolve(d) && LoadSmartFiles(d);
}

// The SMART sectors of a real drive, read once when the bench is read.
bool Reader::LoadSmartFiles(DriveDescription& d) {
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
// drive as a whole.
bool Reader::Resolve(DriveDescription& d) {
  const toml::source_region at{{static_cast<toml::source_index>(d.line), 1}, {}, nullptr};
  if (!d.identify.empty()) {
    const toml::source_region key{
        {static_cast<toml::source_index>(d.identify_line), 1}, {}, nullptr};
    if (!LoadIdentifyFile(d.identify, d.identify_words))
      return Fail(key, "identify file '" + d.identify.string() +
                           "' is missing or is neither 512 bytes nor 256 hex words");
    const auto& w = d.identify_words;
    if (!d.cylinders) d.cylinders = w[1];
    if (!d.heads) d.heads = w[3];
    if (!d.sectors) d.sectors = w[6];
    if (!d.capacity) d.capacity = (w[49] & 0x0200) ? (w[60] | uint32_t{w[61]} << 16) : 0;
    if (!d.features)
      d.features =
          static_cast<uint8_t>((w[82] & 1 ? kFeatSmart : 0) | (w[82] & 2 ? kFeatSecurity : 0) |
                               (w[82] & 0x400 ? kFeatHpa : 0) | (w[83] & 0x200 ? kFeatAam : 0));
    *d.capacity &= 0x0FFFFFFF;
  }
  if (!d.heads) d.heads = 16;
  if (!d.sectors) d.sectors = 63;
  if (!d.cylinders) d.cylinders = 16383;
  if (!d.capacity) d.capacity = 0;
  if (!d.features) d.features = kFeatSmart | kFeatSecurity | kFeatHpa | kFeatAam;
  if (!*d.cylinders || !*d.heads || !*d.sectors)
    return Fail(at, "the drive's geometry has a zero in it");
  if (d.media.empty()) d.media = base / ("drive" + std::to_string(d.device) + ".img");
  const uint64_t native =
      *d.capacity ? *d.capacity : uint64_t{*d.cylinders} * *d.heads * *d.sectors;
  if (native > 0x0FFFFFFF) return Fail(at, "a CHS drive cannot be larger than 2^28 sectors");
  if (d.hpa && *d.hpa > native) return Fail(at, "'hpa' lies beyond the drive's capacity");
  if (d.hpa && (!*d.capacity || !(*d.features & kFeatHpa)))
    return Fail(at, "'hpa' needs an LBA drive with the \"hpa\" feature");
  if (!d.password.empty() && !(*d.features & kFeatSecurity))
    return Fail(at, "'password' needs the \"security\" feature");
  std::sort(d.defects.begin(), d.defects.end(),
            [](const DefectDescription& a, const DefectDescription& b) { return a.lba < b.lba; });
  for (size_t i = 0; i < d.defects.size(); ++i) {
    const DefectDescription& e = d.defects[i];
    const toml::source_region ed{{static_cast<toml::source_index>(e.line), 1}, {}, nullptr};
    if (uint64_t{e.lba} + e.count > native)
      return Fail(ed, "the defect lies beyond the drive's " + std::to_string(native) + " sectors");
    if (i && d.defects[i - 1].lba + d.defects[i - 1].count > e.lba)
      return Fail(ed,
                  "the defect overlaps the one at line " + std::to_string(d.defects[i - 1].line));
  }
  return true;
}

bool Reader::Channel(const toml::table& t, BenchDescription& b) {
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
  b.floating[static_cast<size_t>(index)] = floating;
  return true;
}

}  // namespace

bool LoadIdentifyFile(const std::filesystem::path& file, std::vector<uint16_t>& words) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  const std::string data = s.str();
  words.clear();
  std::istringstream text(data);
  std::string token;
  while (text >> token && words.size() <= 256) {
    if (token.size() != 4 || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      break;
    words.push_back(static_cast<uint16_t>(std::stoul(token, nullptr, 16)));
  }
  if (words.size() == 256 && !(text >> token)) return true;
  words.clear();
  if (data.size() != 512) return false;
  for (size_t i = 0; i < 256; ++i)
    words.push_back(static_cast<uint16_t>(uint8_t(data[2 * i]) | uint8_t(data[2 * i + 1]) << 8));
  return true;
}

bool ParseBench(std::string_view text, const std::string& name,
                const std::filesystem::path& base_dir, BenchDescription& out, std::string& error) {
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    error =
        name + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    return false;
  }
  Reader r{name, base_dir, error};
  BenchDescription bench;
  for (auto&& [key, n] : root) {
    const std::string_view k = key.str();
    const auto* a = n.as_array();
    if ((k != "drive" && k != "channel"))
      return r.Fail(key.source(), "unknown key '" + std::string(k) + "'");
    if (!a || !a->is_array_of_tables())
      return r.Fail(n.source(), Quote(k) + " must be [[" + std::string(k) + "]] tables");
    for (const toml::node& e : *a) {
      if (k == "channel") {
        if (!r.Channel(*e.as_table(), bench)) return false;
        continue;
      }
      DriveDescription d;
      if (!r.Drive(*e.as_table(), d)) return false;
      const toml::source_region at{{static_cast<toml::source_index>(d.line), 1}, {}, nullptr};
      for (const DriveDescription& other : bench.drives) {
        if (other.device == d.device)
          return r.Fail(at, "device " + std::to_string(d.device) +
                                " is already taken by the drive at line " +
                                std::to_string(other.line));
        std::error_code ec;
        if (std::filesystem::weakly_canonical(other.media, ec) ==
            std::filesystem::weakly_canonical(d.media, ec))
          return r.Fail(at, "the media '" + d.media.string() + "' is already the drive's at line " +
                                std::to_string(other.line));
      }
      bench.drives.push_back(std::move(d));
    }
  }
  out = std::move(bench);
  return true;
}

bool LoadBenchFile(const std::filesystem::path& file, BenchDescription& out, std::string& error) {
  std::error_code ec;
  std::ifstream in(file, std::ios::binary);
  if (!in || !std::filesystem::is_regular_file(file, ec)) {
    error = file.string() + ": cannot read the bench file";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return ParseBench(s.str(), file.string(), file.parent_path(), out, error);
}

}  // namespace vorn::sim
