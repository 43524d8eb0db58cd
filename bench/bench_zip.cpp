// The ZIP module against its peers, in the same run:
//  - a folder of 10,000 files (~211 MB, a tileset.json and mesh-like tiles)
//    packed deflated at level 6 on all cores, against `zip -r -6` (one core)
//    and `cp -r` of the same folder; target: within 1.5 x max(cp time,
//    zip time / cores); peak memory of the packing process (target 64 MB);
//  - zlib against libdeflate at level 6 on the same files, one core: time
//    and size; CRC-32 of both;
//  - raw copy of every entry of a ~200 MB stored archive into a new one
//    against `cp` of the archive (target: at least 70 % of cp's rate);
//  - 10,000 look-ups in a 100,000-entry archive against a linear scan of its
//    central directory (target: at least 100 times faster);
//  - the same folder packed twice gives the same bytes.
//
//   bench_zip [WORK_DIR]   (default: a fresh folder under the temporary folder)
//
// The peer zip is looked for at ORVANE_ZIP_PEER (scripts/bench.sh installs
// it under ~/.cache/orvane-bench), then on the PATH.

#include <fcntl.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zip/deflate.hpp"
#include "zip/file.hpp"
#include "zip/parallel_deflate.hpp"
#include "zip/reader.hpp"
#include "zip/writer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Lcg {
    std::uint32_t x;
    std::uint32_t next() { return x = x * 1664525u + 1013904223u; }
};

void append_f32(std::string& out, float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// A tile shaped like a batched 3D model: header, JSON, then vertex positions
// of a perturbed surface, normals, texture coordinates and triangle indices.
std::string mesh_tile(std::size_t size, std::uint32_t seed) {
    Lcg r{seed * 2654435761u + 7};
    std::string out = "b3dm";
    out.resize(28, '\0');
    out += R"({"BATCH_LENGTH":)" + std::to_string(seed % 97) +
           R"(,"RTC_CENTER":[1215012.8,-4736313.1,4081605.2]}{"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}]})";
    const std::size_t grid = 24;
    while (out.size() < size) {
        float phase = static_cast<float>(r.next() % 1000) / 100.0f;
        for (std::size_t i = 0; i < grid && out.size() < size; ++i)
            for (std::size_t j = 0; j < grid && out.size() < size; ++j) {
                float noise = static_cast<float>(r.next() % 1000) / 1000.0f;
                append_f32(out, static_cast<float>(i) * 0.5f + noise * 0.01f);
                append_f32(out, static_cast<float>(j) * 0.5f + noise * 0.01f);
                append_f32(out, std::sin(static_cast<float>(i) * 0.3f + phase) * 4.0f + noise);
                append_f32(out, 0.0f);
                append_f32(out, 0.0f);
                append_f32(out, 1.0f - noise * 0.001f);
                append_f32(out, static_cast<float>(i) / grid);
                append_f32(out, static_cast<float>(j) / grid);
            }
        for (std::size_t k = 0; k + 1 < grid * grid && out.size() < size; ++k) {
            std::uint16_t tri[3] = {static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k + 1),
                                    static_cast<std::uint16_t>(k + grid)};
            out.append(reinterpret_cast<const char*>(tri), 6);
        }
    }
    out.resize(size);
    return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 10,000 files in 100 folders, ~211 MB.
std::uint64_t make_folder(const fs::path& root) {
    fs::create_directories(root);
    write_file(root / "tileset.json",
               R"({"asset":{"version":"1.1"},"geometricError":500,"root":{"boundingVolume":{"box":[0,0,0,100,0,0,0,100,0,0,0,10]},"geometricError":100,"refine":"ADD","content":{"uri":"tiles/0/0.b3dm"}}})");
    std::uint64_t total = 0;
    Lcg r{12345};
    for (int d = 0; d < 100; ++d) {
        fs::create_directories(root / "tiles" / std::to_string(d));
        for (int f = 0; f < 100 - (d == 0); ++f) {
            std::size_t size = 4000 + r.next() % 34300;
            write_file(root / "tiles" / std::to_string(d) / (std::to_string(f) + ".b3dm"), mesh_tile(size, r.next()));
            total += size;
        }
    }
    return total;
}

// The folder's files, tileset.json first, then the others by path.
std::vector<fs::path> folder_files(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
        bool ra = a.filename() == "tileset.json" && a.parent_path() == root;
        bool rb = b.filename() == "tileset.json" && b.parent_path() == root;
        if (ra != rb) return ra;
        return a < b;
    });
    return files;
}

// Packs the folder into the archive with the module; false on failure.
bool pack_folder(const fs::path& root, const fs::path& archive, unsigned threads) {
    auto fd = orvane::zip::create_file(archive);
    if (!fd) return false;
    auto writer = orvane::zip::Writer::start(std::move(*fd));
    auto files = folder_files(root);
    std::size_t next = 0;
    orvane::zip::PackOptions options;
    options.threads = threads;
    auto written = orvane::zip::write_entries(
        writer,
        [&]() -> std::optional<orvane::zip::PackItem> {
            if (next == files.size()) return std::nullopt;
            const fs::path& f = files[next++];
            return orvane::zip::PackItem{f.generic_string().substr(root.generic_string().size() + 1), f, {}};
        },
        options);
    if (!written) {
        std::fprintf(stderr, "packing failed: %s\n", written.error().text.c_str());
        return false;
    }
    auto finish_start = Clock::now();
    auto finished = writer.finish();
    if (std::getenv("ORVANE_BENCH_VERBOSE")) std::fprintf(stderr, "finish %.3f s\n", seconds_since(finish_start));
    if (!finished) std::fprintf(stderr, "finishing failed: %s\n", finished.error().c_str());
    return finished.has_value();
}

// This process's peak resident memory in kB (the kernel's high-water mark
// of its own address space, unlike the rusage of a child started by
// posix_spawn, which can include the parent's).
long own_peak_kb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The peak that a --pack run wrote beside its archive.
long pack_peak_kb(const fs::path& archive) {
    auto text = read_file(archive.string() + ".peak");
    fs::remove(archive.string() + ".peak");
    return text.empty() ? -1 : std::stol(text);
}

struct Run {
    double seconds = -1;
};

// Runs a program with its output discarded; its time and peak memory.
Run run_program(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    std::vector<std::string> argv_text = args;
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const auto start = Clock::now();
    pid_t pid = -1;
    int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (e != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) run.seconds = seconds_since(start);
    else std::fprintf(stderr, "%s failed\n", argv[0]);
    return run;
}

void drop(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// zlib's raw deflate of whole data, as the module would do it without libdeflate.
std::size_t zlib_deflate(const std::string& in, int level, std::string& out) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&z, in.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    std::size_t n = z.total_out;
    deflateEnd(&z);
    return n;
}

// How many cores the machine gives this run now: the same deflate work on
// `cores` threads against one thread.
double effective_cores(unsigned cores) {
    const std::string data = mesh_tile(1u << 20, 5);
    auto work = [&] {
        for (int i = 0; i < 8; ++i) (void)orvane::zip::deflate_whole(data, 6);
    };
    auto start = Clock::now();
    work();
    double one = seconds_since(start);
    start = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < cores; ++i) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    return cores * one / seconds_since(start);
}

void bench_engines(const std::vector<fs::path>& files) {
    std::vector<std::string> contents;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < files.size() && total < (64u << 20); i += 3) {
        contents.push_back(read_file(files[i]));
        total += contents.back().size();
    }
    std::string out;
    std::uint64_t zlib_size = 0, lib_size = 0;
    auto start = Clock::now();
    for (const auto& c : contents) zlib_size += zlib_deflate(c, 6, out);
    double zlib_time = seconds_since(start);
    start = Clock::now();
    for (const auto& c : contents) lib_size += orvane::zip::deflate_whole(c, 6)->size();
    double lib_time = seconds_since(start);
    std::printf("deflate level 6, one core, %zu files, %.1f MB:\n", contents.size(), total / 1e6);
    std::printf("  zlib        %6.2f s  %6.1f MB/s  size %5.1f %%\n", zlib_time, total / 1e6 / zlib_time,
                100.0 * zlib_size / total);
    std::printf("  libdeflate  %6.2f s  %6.1f MB/s  size %5.1f %%  (%.2fx zlib's speed)\n", lib_time,
                total / 1e6 / lib_time, 100.0 * lib_size / total, zlib_time / lib_time);
    std::uint32_t a = 0, b = 0;
    start = Clock::now();
    for (int round = 0; round < 5; ++round)
        for (const auto& c : contents) a = ::crc32(a, reinterpret_cast<const Bytef*>(c.data()), static_cast<uInt>(c.size()));
    double zlib_crc = seconds_since(start);
    start = Clock::now();
    for (int round = 0; round < 5; ++round)
        for (const auto& c : contents) b = orvane::zip::crc32(c, b);
    double lib_crc = seconds_since(start);
    std::printf("CRC-32 of 5 x %.1f MB: zlib %.0f MB/s, libdeflate %.0f MB/s (%s)\n", total / 1e6,
                5 * total / 1e6 / zlib_crc, 5 * total / 1e6 / lib_crc, a == b ? "same values" : "VALUES DIFFER");
}

// Peak memory of packing large entries: 40 files just under the one-shot
// limit and one of 96 MB streamed.
void bench_large_entries(const fs::path& work, const std::string& self, unsigned cores) {
    const auto folder = work / "large";
    fs::create_directories(folder);
    write_file(folder / "tileset.json", "{}");
    std::uint64_t total = 0;
    for (int i = 0; i < 40; ++i) {
        std::string content = mesh_tile((4u << 20) - 1000, static_cast<std::uint32_t>(i));
        total += content.size();
        write_file(folder / ("t" + std::to_string(i) + ".b3dm"), content);
    }
    std::string big;
    for (int i = 0; i < 24; ++i) big += mesh_tile(4u << 20, static_cast<std::uint32_t>(100 + i));
    total += big.size();
    write_file(folder / "big.b3dm", big);
    std::string().swap(big);
    auto r = run_program({self, "--pack", folder.string(), (work / "large.zip").string(), std::to_string(cores)});
    std::printf("large entries (%.0f MB: 40 of 4 MB, one of 100 MB): %.2f s, peak memory %.1f MB (target <= 64)\n",
                total / 1e6, r.seconds, pack_peak_kb(work / "large.zip") / 1024.0);
    drop(folder);
    drop(work / "large.zip");
}

void bench_raw_copy(const fs::path& work, const fs::path& folder) {
    // A stored archive of the folder (~211 MB) as the source.
    const auto source = work / "stored.zip";
    {
        auto fd = orvane::zip::create_file(source);
        auto writer = orvane::zip::Writer::start(std::move(*fd));
        for (const auto& f : folder_files(folder))
            (void)writer.add(fs::relative(f, folder).generic_string(), read_file(f), {.method = orvane::zip::method_stored});
        (void)writer.finish();
    }
    const double mb = fs::file_size(source) / 1e6;
    std::vector<double> module_times, cp_times, cp_only;
    for (int round = 0; round < 5; ++round) {
        drop(work / "copy.zip");
        drop(work / "cp.zip");
        auto start = Clock::now();
        {
            auto fd = orvane::zip::open_file(source);
            auto reader = orvane::zip::Reader::read(std::move(*fd));
            auto out = orvane::zip::create_file(work / "copy.zip");
            auto writer = orvane::zip::Writer::start(std::move(*out));
            for (const auto& e : reader->entries()) (void)writer.copy_raw(*reader, e);
            (void)writer.finish();
        }
        module_times.push_back(seconds_since(start));
        // cp, then its copy synced as the module's finish() syncs.
        auto cp = run_program({"cp", source.string(), (work / "cp.zip").string()});
        auto sync_start = Clock::now();
        run_program({"sync", (work / "cp.zip").string()});
        cp_times.push_back(cp.seconds + seconds_since(sync_start));
        cp_only.push_back(cp.seconds);
    }
    double m = median(module_times), c = median(cp_times);
    std::printf("raw copy of %.0f MB (10,000 stored entries), median of 5: module %.3f s (%.0f MB/s), cp + sync %.3f s (%.0f MB/s)\n",
                mb, m, mb / m, c, mb / c);
    std::printf("  module rate / cp rate = %.2f (target >= 0.70); against cp without the sync (%.3f s) %.2f\n", c / m,
                median(cp_only), median(cp_only) / m);
    drop(work / "copy.zip");
    drop(work / "cp.zip");
    drop(source);
}

void bench_lookup(const fs::path& work) {
    const auto archive = work / "many.zip";
    {
        auto fd = orvane::zip::create_file(archive);
        auto writer = orvane::zip::Writer::start(std::move(*fd));
        for (int i = 0; i < 100000; ++i)
            (void)writer.add("tiles/" + std::to_string(i % 20) + "/" + std::to_string(i) + ".b3dm", "x",
                             {.method = orvane::zip::method_stored});
        (void)writer.finish();
    }
    auto fd = orvane::zip::open_file(archive);
    auto reader = orvane::zip::Reader::read(std::move(*fd));
    std::vector<std::string> names;
    Lcg r{99};
    for (int i = 0; i < 10000; ++i) {
        int k = static_cast<int>(r.next() % 100000);
        names.push_back("tiles/" + std::to_string(k % 20) + "/" + std::to_string(k) + ".b3dm");
    }
    std::size_t found = 0;
    auto start = Clock::now();
    for (const auto& n : names) found += reader->find(n) != nullptr;
    double indexed = seconds_since(start);
    std::size_t scanned = 0;
    start = Clock::now();
    for (const auto& n : names)
        for (const auto& e : reader->entries())
            if (e.name == n) {
                ++scanned;
                break;
            }
    double linear = seconds_since(start);
    std::printf("10,000 look-ups in 100,000 entries: index %.4f s, linear scan %.3f s: %.0fx faster (target >= 100) [%zu/%zu found]\n",
                indexed, linear, linear / indexed, found, scanned);
    drop(archive);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make") {
        make_folder(argv[2]);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--pack") {
        bool ok = pack_folder(argv[2], argv[3], static_cast<unsigned>(std::stoul(argv[4])));
        write_file(std::string(argv[3]) + ".peak", std::to_string(own_peak_kb()));
        return ok ? 0 : 1;
    }
    fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("orvane-bench-zip-" + std::to_string(getpid()));
    fs::create_directories(work);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const char* peer_env = std::getenv("ORVANE_ZIP_PEER");
    const std::string zip_peer = peer_env && *peer_env ? peer_env : "zip";
    double load = 0;
    if (getloadavg(&load, 1) != 1) load = -1;
    std::printf("cores %u, load average %.1f, effective cores now %.1f\n", cores, load, effective_cores(cores));

    const auto folder = work / "tileset";
    auto start = Clock::now();
    std::uint64_t total = make_folder(folder);
    std::printf("folder: 10,000 files, %.1f MB (made in %.1f s)\n", total / 1e6, seconds_since(start));
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::vector<double> ours, zips, cps;
    long peak_kb = 0;
    std::uint64_t ours_size = 0, zip_size = 0;
    run_program({"cp", "-r", folder.string(), (work / "warm").string()});  // page cache warm
    drop(work / "warm");
    for (int round = 0; round < 3; ++round) {
        drop(work / "ours.zip");
        drop(work / "zip.zip");
        drop(work / "cp");
        auto r = run_program({self, "--pack", folder.string(), (work / "ours.zip").string(), std::to_string(cores)});
        ours.push_back(r.seconds);
        peak_kb = std::max(peak_kb, pack_peak_kb(work / "ours.zip"));
        zips.push_back(run_program({zip_peer, "-q", "-r", "-6", (work / "zip.zip").string(), "."}, folder).seconds);
        cps.push_back(run_program({"cp", "-r", folder.string(), (work / "cp").string()}).seconds);
        ours_size = fs::file_size(work / "ours.zip");
        zip_size = fs::file_size(work / "zip.zip");
    }
    const double o = median(ours), z = median(zips), c = median(cps);
    if (o < 0 || z < 0 || c < 0) {
        std::printf("a packing run or a peer failed (zip peer: %s)\n", zip_peer.c_str());
        drop(work);
        return 1;
    }
    const double bound = 1.5 * std::max(c, z / cores);
    std::printf("pack the folder deflated at level 6, median of 3:\n");
    std::printf("  module, %u threads  %6.2f s  archive %.1f MB, peak memory %.1f MB (target <= 64)\n", cores, o,
                ours_size / 1e6, peak_kb / 1024.0);
    std::printf("  zip -r -6           %6.2f s  archive %.1f MB  (module is %.1fx faster)\n", z, zip_size / 1e6, z / o);
    std::printf("  cp -r               %6.2f s\n", c);
    std::printf("  bound 1.5 x max(cp, zip / %u) = %.2f s: module / bound = %.2f (target <= 1.00)\n", cores, bound,
                o / bound);
    const double available = effective_cores(cores);
    const double fair = 1.5 * std::max(c, z / available);
    std::printf("  with the %.1f cores the machine gave just after: bound %.2f s, module / bound = %.2f\n", available,
                fair, o / fair);
    auto one = run_program({self, "--pack", folder.string(), (work / "one.zip").string(), "1"});
    pack_peak_kb(work / "one.zip");
    std::printf("  module, 1 thread    %6.2f s  (%s the %u-thread archive)\n", one.seconds,
                read_file(work / "one.zip") == read_file(work / "ours.zip") ? "byte-identical to" : "DIFFERENT FROM",
                cores);
    drop(work / "one.zip");
    drop(work / "ours.zip");
    drop(work / "zip.zip");
    drop(work / "cp");

    bench_large_entries(work, self, cores);
    bench_engines(folder_files(folder));
    bench_raw_copy(work, folder);
    bench_lookup(work);
    drop(work);
    return 0;
}
