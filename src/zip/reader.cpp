#include "zip/reader.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "zip/central_directory.hpp"
#include "zip/file_io.hpp"

namespace orvane::zip {

struct ReaderAccess {
    static Reader make() { return Reader(); }
};

std::expected<Reader, std::string> Reader::read(UniqueFd fd) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(with_system_error("can't read the file", errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file");
    auto dir = read_directory(fd.get(), static_cast<std::uint64_t>(st.st_size));
    if (!dir) return std::unexpected(dir.error());
    Reader reader = ReaderAccess::make();
    reader.fd_ = std::move(fd);
    reader.file_size_ = static_cast<std::uint64_t>(st.st_size);
    reader.cd_offset_ = dir->offset;
    reader.cd_size_ = dir->size;
    reader.comment_ = std::move(dir->comment);
    reader.entries_ = std::move(dir->entries);
    reader.index_.reserve(reader.entries_.size());
    for (std::size_t i = 0; i < reader.entries_.size(); ++i) reader.index_.try_emplace(reader.entries_[i].name, i);
    return reader;
}

std::optional<std::size_t> Reader::index_of(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

const Entry* Reader::find(std::string_view name) const {
    auto i = index_of(name);
    return i ? &entries_[*i] : nullptr;
}

}  // namespace orvane::zip
