#pragma once
// Helpers for the ZIP tests: files as bytes, independent tools run through
// the shell, and byte patches of archive records.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "zip/file.hpp"
#include "zip/reader.hpp"

namespace orvane::testing {

inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

struct CommandResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string output;  // standard output and standard error
};

inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single-quoted for the shell.
inline std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Runs a Python program (given as text) with arguments.
inline CommandResult run_python(const std::filesystem::path& dir, const std::string& program,
                                const std::string& args = "") {
    const auto script = dir / "script.py";
    write_bytes(script, program);
    return run_command("python3 " + shell_quote(script.string()) + " " + args);
}

inline orvane::zip::Reader open_reader(const std::filesystem::path& file) {
    auto fd = orvane::zip::open_file(file);
    if (!fd) throw std::runtime_error("cannot open " + file.string() + ": " + fd.error());
    auto reader = orvane::zip::Reader::read(std::move(*fd));
    if (!reader) throw std::runtime_error("cannot read " + file.string() + ": " + reader.error());
    return std::move(*reader);
}

// The reader's error for a file, or "" when it opens.
inline std::string open_error(const std::filesystem::path& file) {
    auto fd = orvane::zip::open_file(file);
    if (!fd) return fd.error();
    auto reader = orvane::zip::Reader::read(std::move(*fd));
    return reader ? std::string() : reader.error();
}

// Bytes that deflate somewhat like mesh data: a repeated pattern with noise.
inline std::string mesh_like(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<char>((i % 64 < 40) ? (i * 7 % 251) : (x >> 24));
    }
    return out;
}

inline void poke16(std::string& bytes, std::uint64_t at, std::uint16_t v) {
    bytes.at(at) = static_cast<char>(v & 0xFF);
    bytes.at(at + 1) = static_cast<char>(v >> 8);
}
inline void poke32(std::string& bytes, std::uint64_t at, std::uint32_t v) {
    poke16(bytes, at, static_cast<std::uint16_t>(v & 0xFFFF));
    poke16(bytes, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint32_t peek32(const std::string& bytes, std::uint64_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

}  // namespace orvane::testing
