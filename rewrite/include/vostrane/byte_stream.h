#pragma once
// Where the text pipeline reads its bytes from and writes them to: an open file and a
// replacement copy in the program, plain memory in tests.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vostrane {

constexpr std::uint64_t kUnknownSize = UINT64_MAX;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `buffer`; `got` is 0 at the end. False on a read error.
    virtual bool Read(char* buffer, std::size_t capacity, std::size_t& got) = 0;
    // Starts reading again from the first byte.
    virtual bool Rewind() = 0;
    // The size the source had when it was opened: a read that comes back short once that many
    // bytes are in ends the reading without a further read to learn that nothing follows.
    virtual std::uint64_t KnownSize() const { return kUnknownSize; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends all of `bytes`, or returns false.
    virtual bool Write(std::string_view bytes) = 0;
};

}  // namespace vostrane
