// Writing a file so that it is either the old one or the whole new one, never half of either.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace vorn {

// Writes `bytes` to `file` + ".tmp" beside it, flushes it to the disk, and renames it over
// `file`. On any failure the temporary file is removed, `file` is as it was, and the error is
// returned.
std::error_code ReplaceFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);

}  // namespace vorn
