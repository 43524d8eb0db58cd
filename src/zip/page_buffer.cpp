#include "zip/page_buffer.hpp"

#include <sys/mman.h>

#include <new>

namespace orvane::zip {

PageBuffer::PageBuffer(std::size_t capacity) : capacity_(capacity) {
    if (capacity == 0) return;
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer() {
    if (data_) ::munmap(data_, capacity_);
}

}  // namespace orvane::zip
