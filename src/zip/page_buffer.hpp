#pragma once
// Bytes held in memory mapped straight from the system, for buffers of
// megabytes made and dropped by many threads: their memory goes back to the
// system when they go, instead of staying in a thread's heap arena. Only
// the pages written count towards the process's memory.

#include <cstddef>
#include <string_view>
#include <utility>

namespace orvane::zip {

class PageBuffer {
public:
    PageBuffer() = default;
    // Room for `capacity` bytes; throws std::bad_alloc when the system has none.
    explicit PageBuffer(std::size_t capacity);
    PageBuffer(PageBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer();

    char* data() { return data_; }
    bool empty_buffer() const { return data_ == nullptr; }
    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    void set_size(std::size_t size) { size_ = size; }  // at most capacity()
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace orvane::zip
