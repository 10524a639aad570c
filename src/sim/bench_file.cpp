// Reading a bench file with toml++: every key checked, every error with its line.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "sim/bench.h"

namespace vorn::sim {
namespace {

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
    if (!v) return Fail(n.source(), "'" + std::string(key) + "' must be an integer");
    const int64_t x = v->get();
    if (x < lo || x > hi)
      return Fail(n.source(), "'" + std::string(key) + "' must be from " + std::to_string(lo) +
                                  " to " + std::to_string(hi) + ", not " + std::to_string(x));
    out = static_cast<T>(x);
    return true;
  }

  bool Text(const toml::node& n, std::string_view key, size_t max, std::string& out) {
    const auto* v = n.as_string();
    if (!v) return Fail(n.source(), "'" + std::string(key) + "' must be a string");
    out = v->get();
    if (out.size() > max)
      return Fail(n.source(), "'" + std::string(key) + "' is longer than " +
                                  std::to_string(max) + " characters");
    return true;
  }

  bool Bool(const toml::node& n, std::string_view key, bool& out) {
    const auto* v = n.as_boolean();
    if (!v) return Fail(n.source(), "'" + std::string(key) + "' must be true or false");
    out = v->get();
    return true;
  }

  bool Path(const toml::node& n, std::string_view key, std::filesystem::path& out) {
    std::string s;
    if (!Text(n, key, 4096, s)) return false;
    if (s.empty()) return Fail(n.source(), "'" + std::string(key) + "' is empty");
    out = std::filesystem::path(s).is_absolute() ? std::filesystem::path(s) : base / s;
    return true;
  }

  bool Names(const toml::node& n, std::string_view key,
             std::initializer_list<std::pair<std::string_view, uint8_t>> known, uint8_t& out) {
    const auto* a = n.as_array();
    if (!a) return Fail(n.source(), "'" + std::string(key) + "' must be a list of names");
    out = 0;
    for (const toml::node& e : *a) {
      const auto* s = e.as_string();
      auto it = std::find_if(known.begin(), known.end(),
                             [&](const auto& k) { return s && k.first == s->get(); });
      if (it == known.end()) {
        std::string list;
        for (const auto& k : known) list += (list.empty() ? "" : ", ") + std::string(k.first);
        return Fail(e.source(), "'" + std::string(key) + "' takes " + list);
      }
      out |= it->second;
    }
    return true;
  }

  bool Rate(const toml::node& n, DriveSpec& d) {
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

  bool Defect(const toml::table& t, DriveSpec& d);
  bool Drive(const toml::table& t, DriveSpec& d);
  bool Channel(const toml::table& t, BenchSpec& b);
  bool Resolve(DriveSpec& d);
};


bool Reader::Defect(const toml::table& t, DriveSpec& d) {
  DefectSpec e;
  e.line = static_cast<int>(t.source().begin.line);
  bool has_lba = false;
  for (auto&& [key, n] : t) {
    const std::string_view k = key.str();
    bool ok = true;
    if (k == "lba") ok = Int(n, k, 0, 0x0FFFFFFF, e.lba), has_lba = true;
    else if (k == "count") ok = Int(n, k, 1, 0x0FFFFFFF, e.count);
    else if (k == "error") ok = Names(n, k,
                      {{"unc", kErrUnc}, {"idnf", kErrIdnf}, {"amnf", kErrAmnf},
                       {"t0nf", kErrTk0nf}, {"abrt", kErrAbrt}, {"bbk", kErrBbk}},
                      e.error);
    else if (k == "repairable") ok = Bool(n, k, e.repairable);
    else if (k == "delay_ms") ok = Int(n, k, 0, 60'000, e.delay_ms);
    else if (k == "busy_ms") ok = Int(n, k, 0, 600'000, e.busy_ms);
    else if (k == "flaky") ok = Int(n, k, 0, 1'000'000, e.flaky);
    else ok = Fail(key.source(), "unknown key '" + std::string(k) + "' in [[drive.defect]]");
    if (!ok) return false;
  }
  if (!has_lba) return Fail(t.source(), "a defect needs 'lba'");
  if (e.flaky && !e.error) e.error = kErrUnc;
  d.defects.push_back(e);
  return true;
}

bool Reader::Drive(const toml::table& t, DriveSpec& d) {
  d.line = static_cast<int>(t.source().begin.line);
  bool has_device = false;
  for (auto&& [key, n] : t) {
    const std::string_view k = key.str();
    bool ok = true;
    uint32_t u = 0;
    if (k == "device") ok = Int(n, k, 1, 10, d.device), has_device = true;
    else if (k == "model") ok = Text(n, k, 40, d.model);
    else if (k == "serial") ok = Text(n, k, 20, d.serial);
    else if (k == "firmware") ok = Text(n, k, 8, d.firmware);
    else if (k == "cylinders") ok = Int(n, k, 1, 65535, u), d.cylinders = u;
    else if (k == "heads") ok = Int(n, k, 1, 255, u), d.heads = u;
    else if (k == "sectors") ok = Int(n, k, 1, 255, u), d.sectors = u;
    else if (k == "capacity") ok = Int(n, k, 0, 0x0FFFFFFF, u), d.capacity = u;
    else if (k == "media") ok = Path(n, k, d.media);
    else if (k == "identify") ok = Path(n, k, d.identify);
    else if (k == "rpm") ok = Int(n, k, 3600, 15000, d.rpm);
    else if (k == "mb_per_s") ok = Rate(n, d);
    else if (k == "features") {
      uint8_t f = 0;
      ok = Names(n, k,
                 {{"smart", kFeatSmart}, {"security", kFeatSecurity}, {"hpa", kFeatHpa},
                  {"aam", kFeatAam}},
                 f);
      d.features = f;
    } else if (k == "error_data") ok = Bool(n, k, d.error_data);
    else if (k == "track0_found") ok = Bool(n, k, d.track0_found);
    else if (k == "spinup_ms") ok = Int(n, k, 0, 60'000, d.spinup_ms);
    else if (k == "reset_ms") ok = Int(n, k, 0, 30'000, d.reset_ms);
    else if (k == "seek_track_us") ok = Int(n, k, 0, 100'000, d.seek_track_us);
    else if (k == "seek_full_us") ok = Int(n, k, 0, 1'000'000, d.seek_full_us);
    else if (k == "jitter_us") ok = Int(n, k, 0, 1'000'000, d.jitter_us);
    else if (k == "seed") ok = Int(n, k, 0, INT64_MAX, d.seed);
    else if (k == "hpa") ok = Int(n, k, 1, 0x0FFFFFFF, u), d.hpa = u;
    else if (k == "password") ok = Text(n, k, 32, d.password);
    else if (k == "aam_level") ok = Int(n, k, 0, 0xFE, d.aam_level);
    else if (k == "defect") {
      const auto* a = n.as_array();
      if (!a || !a->is_array_of_tables())
        return Fail(n.source(), "'defect' must be [[drive.defect]] tables");
      for (const toml::node& e : *a)
        if (!Defect(*e.as_table(), d)) return false;
    } else
      ok = Fail(key.source(), "unknown key '" + std::string(k) + "' in [[drive]]");
    if (!ok) return false;
  }
  if (!has_device) return Fail(t.source(), "a drive needs 'device' (1 to 10)");
  if (d.aam_level && d.aam_level < 0x80)
    return Fail(t.source(), "'aam_level' must be 0 (off) or from 128 to 254");
  return Resolve(d);
}

// Fills what the bench left open from the identify file or the defaults, then checks the
// drive as a whole.
bool Reader::Resolve(DriveSpec& d) {
  const toml::source_region at{{static_cast<toml::source_index>(d.line), 1}, {}, nullptr};
  if (!d.identify.empty()) {
    if (!LoadIdentifyFile(d.identify, d.identify_words))
      return Fail(at, "identify file '" + d.identify.string() +
                          "' is missing or is neither 512 bytes nor 256 hex words");
    const auto& w = d.identify_words;
    if (!d.cylinders) d.cylinders = w[1];
    if (!d.heads) d.heads = w[3];
    if (!d.sectors) d.sectors = w[6];
    if (!d.capacity) d.capacity = (w[49] & 0x0200) ? (w[60] | uint32_t{w[61]} << 16) : 0;
    if (!d.features)
      d.features = static_cast<uint8_t>((w[82] & 1 ? kFeatSmart : 0) |
                                        (w[82] & 2 ? kFeatSecurity : 0) |
                                        (w[82] & 0x400 ? kFeatHpa : 0) |
                                        (w[83] & 0x200 ? kFeatAam : 0));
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
  const uint64_t native = *d.capacity ? *d.capacity : uint64_t{*d.cylinders} * *d.heads * *d.sectors;
  if (native > 0x0FFFFFFF) return Fail(at, "a CHS drive cannot be larger than 2^28 sectors");
  if (d.hpa && *d.hpa > native) return Fail(at, "'hpa' lies beyond the drive's capacity");
  if (!d.password.empty() && !(*d.features & kFeatSecurity))
    return Fail(at, "'password' needs the \"security\" feature");
  std::sort(d.defects.begin(), d.defects.end(),
            [](const DefectSpec& a, const DefectSpec& b) { return a.lba < b.lba; });
  for (size_t i = 0; i < d.defects.size(); ++i) {
    const DefectSpec& e = d.defects[i];
    const toml::source_region ed{{static_cast<toml::source_index>(e.line), 1}, {}, nullptr};
    if (uint64_t{e.lba} + e.count > native)
      return Fail(ed, "the defect lies beyond the drive's " + std::to_string(native) + " sectors");
    if (i && d.defects[i - 1].lba + d.defects[i - 1].count > e.lba)
      return Fail(ed, "the defect overlaps the one at line " +
                          std::to_string(d.defects[i - 1].line));
  }
  return true;
}

bool Reader::Channel(const toml::table& t, BenchSpec& b) {
  int index = -1;
  uint8_t floating = 0xFF;
  for (auto&& [key, n] : t) {
    const std::string_view k = key.str();
    bool ok = true;
    if (k == "index") ok = Int(n, k, 0, 4, index);
    else if (k == "floating") ok = Int(n, k, 0, 255, floating);
    else ok = Fail(key.source(), "unknown key '" + std::string(k) + "' in [[channel]]");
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
                const std::filesystem::path& base_dir, BenchSpec& out, std::string& error) {
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    error = name + ":" + std::to_string(e.source().begin.line) + ": " +
            std::string(e.description());
    return false;
  }
  Reader r{name, base_dir, error};
  BenchSpec bench;
  for (auto&& [key, n] : root) {
    const std::string_view k = key.str();
    const auto* a = n.as_array();
    if ((k != "drive" && k != "channel"))
      return r.Fail(key.source(), "unknown key '" + std::string(k) + "'");
    if (!a || !a->is_array_of_tables())
      return r.Fail(n.source(), "'" + std::string(k) + "' must be [[" + std::string(k) + "]] tables");
    for (const toml::node& e : *a) {
      if (k == "channel") {
        if (!r.Channel(*e.as_table(), bench)) return false;
        continue;
      }
      DriveSpec d;
      if (!r.Drive(*e.as_table(), d)) return false;
      const toml::source_region at{{static_cast<toml::source_index>(d.line), 1}, {}, nullptr};
      for (const DriveSpec& other : bench.drives) {
        if (other.device == d.device)
          return r.Fail(at, "device " + std::to_string(d.device) +
                                " is already taken by the drive at line " +
                                std::to_string(other.line));
        if (std::filesystem::weakly_canonical(other.media) == std::filesystem::weakly_canonical(d.media))
          return r.Fail(at, "the media '" + d.media.string() + "' is already the drive's at line " +
                                std::to_string(other.line));
      }
      bench.drives.push_back(std::move(d));
    }
  }
  out = std::move(bench);
  return true;
}

bool LoadBenchFile(const std::filesystem::path& file, BenchSpec& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot read the bench file";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return ParseBench(s.str(), file.string(), file.parent_path(), out, error);
}

}  // namespace vorn::sim
