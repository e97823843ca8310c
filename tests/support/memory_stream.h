#pragma once
// Byte sources and sinks in memory, for driving the text pipeline without a disk.
#include <algorithm>
#include <cstring>
#include <string>

#include "vostrane/byte_stream.h"

namespace vostrane::testing {

class MemorySource : public ByteSource {
public:
    // `readSize`: the most one read returns, to give the short reads a file may give.
    explicit MemorySource(std::string bytes, std::size_t readSize = std::string::npos)
        : m_bytes(std::move(bytes)), m_readSize(readSize) {}
    bool Read(char* buffer, std::size_t capacity, std::size_t& got) override {
        ++m_reads;
        if (m_position >= m_failAt) return false;
        got = std::min({capacity, m_bytes.size() - m_position, m_readSize});
        std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
        return true;
    }
    bool Rewind() override {
        m_position = 0;
        if (!m_afterRewind.empty()) m_bytes = m_afterRewind;
        return true;
    }
    std::uint64_t KnownSize() const override { return m_knownSize; }

    std::size_t m_failAt = std::string::npos;
    std::string m_afterRewind;  // what the source holds once rewound: a file changed meanwhile
    std::uint64_t m_knownSize = kUnknownSize;
    int m_reads = 0;

private:
    std::string m_bytes;
    std::size_t m_readSize;
    std::size_t m_position = 0;
};

class StringSink : public ByteSink {
public:
    bool Write(std::string_view bytes) override {
        m_bytes.append(bytes);
        ++m_writes;
        return true;
    }
    std::string m_bytes;
    int m_writes = 0;
};

}  // namespace vostrane::testing
