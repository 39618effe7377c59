#pragma once

// The reading of a Unicode syllable's stacks by the rules of Tibetan spelling, which both
// writers follow: which lone letters are a prefix before their root or suffixes after it (and
// so are written without a vowel), and which stacks are roots that take one. A syllable that
// is no Tibetan syllable (a Sanskrit word) is read as a row of roots, each with the suffixes
// that end the syllable after it; a prefix stands only at its start (or after a visarga,
// which ends a syllable).

#include <cstdint>

#include "translit/UnicodeInput.h"

namespace acip::translit {

enum class Role : std::uint8_t { Prefix, Root, Suffix };

void AnalyseRoles(const Stack* stacks, int count, Role* roles);

// Whether a prefix letter set above its root's letters would read as one native stack (G and
// YA, B and RA), so that EWTS must part them with ".".
bool PrefixReadsAsStack(const Stack& prefix, const Stack& root);

}  // namespace acip::translit
