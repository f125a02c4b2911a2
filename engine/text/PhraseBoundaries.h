#pragma once
// Where the phrases (文節) of Japanese text end, so that the line breaker can
// prefer to break between them rather than inside a word.
//
// The model is the Japanese one of the "budoux" package on the npm registry
// (Apache-2.0; engine/text/PhraseModelJa.json, refreshed by
// tools/update-phrase-model, embedded at build time): integer weights of the
// one-, two- and three-character windows around each gap between two
// characters. A gap ends a phrase when the weights of its windows add up to
// more than half of all the model's weights. This is the package's own
// scoring loop, over code points; the model is read once, on first use.

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

// Fills `endsPhrase` with text.size() entries: entry i is set when a phrase
// ends before text[i] (entry 0 is never set). Allocates nothing once
// `endsPhrase` has the capacity.
void FindPhraseBoundaries(std::u32string_view text, std::vector<std::uint8_t>& endsPhrase);

}  // namespace engine
