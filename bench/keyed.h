#pragma once
// The benchmarks keep what they time in tables, and take their ratios between entries named by
// key, so that an entry can move in its table or join it without a figure changing its meaning.
#include <cstddef>
#include <stdexcept>

namespace bench {

// The entry of `table` whose `key` is `key`. Where the result initialises a constexpr
// reference, a key that names no entry does not compile.
template <typename Entry, std::size_t N, typename Key>
constexpr const Entry& Keyed(const Entry (&table)[N], const Key& key) {
    for (const Entry& entry : table)
        if (entry.key == key) return entry;
    throw std::logic_error("no entry has that key");
}

}  // namespace bench
