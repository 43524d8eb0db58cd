#include "inspect/tpkx_inspect.hpp"

#include "inspect/tpk_inspect.hpp"

namespace orvane {

InspectResult inspect_tpkx(const std::string& path, std::uint64_t size_bytes) {
    return inspect_package(path, size_bytes, "tpkx");
}

}  // namespace orvane
