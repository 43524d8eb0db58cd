#include "fault_support.hpp"

#include "support/full_tpk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/work_folder.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane::testing {

namespace fs = std::filesystem;

namespace {

// The text of a /proc file; what was read so far when its process goes
// away meanwhile.
std::string read_proc(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(fd);
    return text;
}

// The state letter of /proc/PID/stat ('R', 'S', 'T', 'Z', ...); 0 when gone.
char process_state(pid_t pid) {
    const std::string stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

std::vector<pid_t> numbers(const std::string& text) {
    std::vector<pid_t> pids;
    std::istringstream in(text);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
}

bool own_mount_namespace() {
    static const bool made = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return made;
}

void write_executable_link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// Made once: under a passing name, then renamed, so concurrent test processes
// never see half a file.
fs::path cached(const std::string& name, void (*make)(const fs::path&)) {
    const fs::path dir = fs::path(ORVANE_BINARY_DIR) / "test-data";
    const fs::path file = dir / name;
    if (fs::exists(file)) return file;
    fs::create_directories(dir);
    const fs::path part = dir / (name + ".part" + std::to_string(::getpid()) + fs::path(name).extension().string());
    make(part);
    fs::rename(part, file);
    return file;
}

void gdal(const std::string& tool, const std::vector<std::string>& args) {
    const AppHandle app(real_resources());
    auto made = run_capture(gdal_bin(app, tool), args, gdal_envs(app));
    if (!made) throw std::runtime_error(tool + " failed: " + made.error());
}

void make_medium_raster(const fs::path& target) {
    gdal("gdal_translate", {"-q", "-outsize", "1500", "1500",
                            shared_data("geotiff/RGB.byte.tif").string(), target.string()});
}

// Every tile of zoom level 6 with content of its own (nothing to
// deduplicate), so that packing it keeps pmtiles busy for a while.
void make_medium_mbtiles(const fs::path& target) {
    sqlite3* db = nullptr;
    if (sqlite3_open(target.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + target.string());
    const char* sql =
        "CREATE TABLE metadata (name text, value text);"
        "INSERT INTO metadata VALUES ('name', 'tiles'), ('format', 'png'), ('minzoom', '6'),"
        " ('maxzoom', '6'), ('bounds', '-180,-85,180,85');"
        "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4095)"
        " INSERT INTO tiles SELECT 6, i / 64, i % 64, randomblob(300) FROM n;";
    char* error = nullptr;
    const int done = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (done != SQLITE_OK) throw std::runtime_error("cannot fill " + target.string() + ": " + message);
}

void make_medium_tpk(const fs::path& target) { write_full_tpk(target, 7); }
void make_medium_tpkx(const fs::path& target) { write_full_tpkx(target, 7); }

}  // namespace

ScratchRoot::ScratchRoot() {
    own_mount_namespace();  // before the first thread of a test starts
    std::string pattern = "/tmp/orvane-faults-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directory(tmp());
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    ::setenv("TMPDIR", tmp().c_str(), 1);
    // The point-cloud kernels are compiled into a cache of this root's own,
    // so that faults struck at every moment never meet another test's
    // kernels half written (numba does not guard its cache against that).
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_cache_home_ = old;
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
}

ScratchRoot::~ScratchRoot() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    if (old_tmpdir_) {
        ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    if (old_cache_home_) {
        ::setenv("XDG_CACHE_HOME", old_cache_home_->c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root_, ec);
}

fs::path ScratchRoot::folder(const std::string& name) const {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    return dir;
}

bool ScratchRoot::mount_small(const fs::path& at, std::size_t bytes, bool read_only,
                              const std::map<std::string, std::string>& files) {
    if (!own_mount_namespace()) return false;
    fs::create_directories(at);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(at);
    for (const auto& [name, bytes_of] : files) write_file(at / name, bytes_of);
    if (read_only) {
        return ::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()) == 0;
    }
    return true;
}

std::optional<pid_t> live_child_of(pid_t thread) {
    const std::vector<pid_t> pids = numbers(read_proc(
        "/proc/self/task/" + std::to_string(thread) + "/children"));
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
        const char state = process_state(*it);
        if (state != 0 && state != 'Z' && state != 'X') return *it;
    }
    return std::nullopt;
}

std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> all;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        for (pid_t pid : numbers(read_proc(task.path() / "children"))) all.push_back(pid);
    }
    return all;
}

std::vector<std::string> processes_mentioning(const std::string& text) {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        std::string cmdline = read_proc(entry.path() / "cmdline");
        if (cmdline.find(text) == std::string::npos) continue;
        for (char& c : cmdline) c = c == '\0' ? ' ' : c;
        found.push_back(pid + ": " + cmdline);
    }
    return found;
}

bool has_file_open_below(pid_t pid, const fs::path& dir) {
    const std::string prefix = dir.string() + "/";
    std::error_code ec;
    // Between fork and exec the child still holds our own descriptors.
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
        fs::read_symlink("/proc/self/exe", ec)) {
        return false;
    }
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        const fs::path target = fs::read_symlink(fd.path(), link_ec);
        if (!link_ec && target.string().starts_with(prefix) &&
            target.filename() != kWorkFolderLock) {
            return true;
        }
    }
    return false;
}

void stop_process(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) return;
    for (char state = process_state(pid); state != 0 && state != 'T' && state != 't' &&
                                           state != 'Z';
         state = process_state(pid)) {
        std::this_thread::yield();
    }
}

// 400,000 points in a GeoPackage: ogr2ogr and tippecanoe each take a
// moment over them.
void make_medium_vector(const fs::path& target) {
    const fs::path seq = fs::path(target.string() + ".geojsons");
    {
        std::ofstream out(seq);
        for (int i = 0; i < 400000; ++i) {
            out << "{\"type\":\"Feature\",\"properties\":{\"n\":" << i << "},\"geometry\":{\"type\":\"Point\","
                << "\"coordinates\":[" << (i % 1000) * 0.01 << "," << (i / 1000) * 0.01 << "]}}\n";
        }
    }
    gdal("ogr2ogr", {"-f", "GPKG", "-nln", "points", target.string(), seq.string()});
    fs::remove(seq);
}

fs::path medium_raster() { return cached("fault-raster-1500.tif", make_medium_raster); }
fs::path medium_mbtiles() { return cached("fault-tiles-4096.mbtiles", make_medium_mbtiles); }
fs::path medium_tpk() { return cached("fault-levels-0-7.tpk", make_medium_tpk); }
fs::path medium_tpkx() { return cached("fault-levels-0-7.tpkx", make_medium_tpkx); }
fs::path medium_vector() { return cached("fault-points-400000.gpkg", make_medium_vector); }

fs::path engine_file(const AppHandle& app, const std::string& engine) {
    if (engine == "pmtiles") return pmtiles_bin(app);
    if (engine == "python3") return py3d_python(app);
    return gdal_bin(app, engine);
}

AppHandle resources_without(const fs::path& dir, const std::string& missing) {
    const fs::path real = real_resources();
    const AppHandle app(dir);
    for (const char* part : {"share", "lib"}) {
        write_executable_link(real / "binaries" / "gdal" / part, dir / "binaries" / "gdal" / part);
    }
    for (const fs::path& tool : fs::directory_iterator(real / "binaries" / "gdal" / "bin")) {
        if (tool.filename() == missing) continue;
        write_executable_link(tool, dir / "binaries" / "gdal" / "bin" / tool.filename());
    }
    if (missing != "pmtiles") write_executable_link(pmtiles_bin(AppHandle(real)), pmtiles_bin(app));
    if (missing != "python3") write_executable_link(real / "binaries" / "py3d", dir / "binaries" / "py3d");
    for (const auto& entry : fs::directory_iterator(real)) {
        if (entry.path().filename() != "binaries") write_executable_link(entry.path(), dir / entry.path().filename());
    }
    return app;
}

std::map<std::string, std::string> snapshot(const fs::path& dir, const std::string& skip) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), dir).string();
        if (!skip.empty() && (name == skip || name.starts_with(skip + "/"))) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status(ec);
        std::string what;
        if (fs::is_symlink(status)) {
            what = "link to " + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_directory(status)) {
            what = "folder";
        } else {
            what = "file of " + std::to_string(it->file_size(ec)) + " bytes";
        }
        entries[name] = what;
    }
    return entries;
}

}  // namespace orvane::testing
