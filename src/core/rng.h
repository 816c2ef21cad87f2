// A small seeded generator for the randomised searches: xoshiro256** seeded
// through splitmix64. The R wrappers draw the seed from R's generator, so a
// result is reproducible under set.seed(). Plain C++, no R headers.
#ifndef LORVEX_RNG_H
#define LORVEX_RNG_H

#include <cstdint>

namespace lorvex {

struct Rng {
  std::uint64_t s[4];

  explicit Rng(std::uint64_t seed) {
    for (auto& w : s) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      w = z ^ (z >> 31);
    }
  }

  std::uint64_t next() {
    const std::uint64_t out = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t u = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= u;
    s[3] = rotl(s[3], 45);
    return out;
  }

  // Uniform in 0 .. n - 1 for 1 <= n <= 2^31 (multiply-shift of 32 random
  // bits, so the product stays below 2^63; the bias is at most n / 2^32).
  std::uint64_t below(std::uint64_t n) { return ((next() >> 32) * n) >> 32; }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }
};

// Shuffles a[0 .. n-1] (Fisher-Yates).
template <class T>
inline void shuffle(T* a, int n, Rng& rng) {
  for (int i = n - 1; i > 0; --i) {
    const int j = static_cast<int>(rng.below(static_cast<std::uint64_t>(i) + 1));
    const T tmp = a[i];
    a[i] = a[j];
    a[j] = tmp;
  }
}

}  // namespace lorvex

#endif
