#include "pointcloud/pointcloud_args.hpp"

#include "engines/engine_paths.hpp"

namespace orvane {

std::vector<std::string> pointcloud_args(const AppHandle& app,
                                         const std::vector<std::string>& script_args) {
    const auto script = engine_dir(app).parent_path() / "py" / "ov_pointcloud.py";
    std::vector<std::string> args = {"-I", "-u", script.string()};
    args.insert(args.end(), script_args.begin(), script_args.end());
    return args;
}

}  // namespace orvane
