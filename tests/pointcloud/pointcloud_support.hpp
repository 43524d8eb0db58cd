#pragma once
// What the point-cloud tests share: the installed engines and the sample
// clouds, and LAS header fields patched in place for fixtures.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/app_handle.hpp"

// Outside CI a machine without the point-cloud engine skips these tests; in
// CI the set-up installs it, so its absence is a failure.
#define SKIP_OR_FAIL_WITHOUT_PY3D()                                                        \
    do {                                                                                   \
        if (!orvane::testing::have_py3d()) {                                               \
            if (std::getenv("CI")) FAIL() << "the point-cloud engine is not installed";    \
            GTEST_SKIP() << "the point-cloud engine is not installed (scripts/setup.sh)"; \
        }                                                                                  \
    } while (0)

namespace orvane::testing {

std::filesystem::path las_sample(const std::string& name);
AppHandle real_app();
bool have_py3d();

// Writes `value` as a little-endian double at `offset` of the file.
void patch_double(const std::filesystem::path& file, std::uint64_t offset, double value);

// Offsets of the LAS header's bounds (the same in every version).
inline constexpr std::uint64_t kMaxX = 179, kMinX = 187, kMaxY = 195, kMinY = 203;

// Renames every variable-length record with this record id to `to`, so that
// readers no longer recognise it; answers how many were renamed.
int rename_records(const std::filesystem::path& file, std::uint16_t from, std::uint16_t to);

}  // namespace orvane::testing
