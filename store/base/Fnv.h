// FNV-1a, the hash the journals check their records with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korv {

template <typename H> H Fnv1a(const uint8_t* p, size_t n, H basis, H prime) {
    H h = basis;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= prime;
    }
    return h;
}

inline uint32_t Fnv1a32(const uint8_t* p, size_t n) {
    return Fnv1a<uint32_t>(p, n, 2166136261u, 16777619u);
}

// `h`: the hash of the bytes before, to carry a hash on from one block to the next.
inline uint64_t Fnv1a64(const uint8_t* p, size_t n, uint64_t h = 14695981039346656037ull) {
    return Fnv1a<uint64_t>(p, n, h, 1099511628211ull);
}

} // namespace korv
