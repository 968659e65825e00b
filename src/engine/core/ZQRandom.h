#pragma once
#include <cstdint>

// The one process-wide random sequence (MT19937, seeded the way its 1998
// reference code seeds it). Every part of the program draws from it; draws
// from several threads are serialised but share the one sequence.

// Restarts the sequence from seed.
void SeedRandom(uint32_t seed);

// The next tempered 32-bit word; unseeded, the sequence starts from 4357.
uint32_t RandomWord();

// The next word modulo n; n must be at least 1 (0 is taken as 1).
uint32_t RandomInt(uint32_t n);

// A value in [-x, x), in single precision.
float RandomFloat(float x);

// The value RandomFloat makes of one word: (word / 2^32 - 0.5) * 2 * x.
float RandomFloatFromWord(uint32_t word, float x);
