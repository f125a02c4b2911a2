// A small synthesiser for the game's music and sound effects.
//
// Voices render one note each into a mono vector. A Track is a stereo buffer
// of a fixed length; notes are mixed into it at frame offsets, and for music
// loops the mixing wraps around the end, so a note that rings past the last
// frame continues at the first one. The reverb wraps too (it runs over the
// loop twice and keeps the second pass), which is what makes every piece
// loop without a seam. All randomness comes from name-seeded generators.
#pragma once

#include <string>
#include <vector>

#include "Random.h"

namespace assetgen {

constexpr int kSampleRate = 44100;

using Mono = std::vector<float>;

enum class Wrap { Around, Clip };

struct Track {
  Mono left, right;
  explicit Track(long frames) : left(static_cast<std::size_t>(frames), 0.0f), right(static_cast<std::size_t>(frames), 0.0f) {}
  long Frames() const { return static_cast<long>(left.size()); }
  // pan -1 (left) .. 1 (right), equal-power.
  void Add(const Mono& sound, long start, double gain, double pan, Wrap wrap);
};

double MidiToHz(double note);

// Voices. `seconds` is the rendered length including the decay.
Mono Pluck(double hz, double seconds, double brightness, Random& random);   // plucked string (koto)
Mono Bell(double hz, double seconds, double decay, double hardness);          // struck metal
Mono MusicBox(double hz, double seconds);
Mono Flute(double hz, double seconds, double sustain, double breath, Random& random);  // end-blown bamboo flute
Mono Pad(double hz, double seconds, double attack, double release, double brightness);
Mono Drum(double hz, double seconds, double drop, double noise, Random& random);  // taiko and thumps
Mono Noise(double seconds, Random& random);

// Filters and shaping, in place.
void Lowpass(Mono& sound, double cutoffHz);
void Highpass(Mono& sound, double cutoffHz);
void Bandpass(Mono& sound, double centreHz, double q);
void Envelope(Mono& sound, double attack, double hold, double release);  // linear attack, exponential release
void FadeEdges(Mono& sound, double seconds);

// Freeverb-style room. With Wrap::Around the tail of the end flows into the start.
void Reverb(Track& track, double room, double damping, double wet, Wrap wrap);
// Scales so the loudest sample has the given absolute value.
void Normalise(Track& track, double peak);
void Normalise(Mono& sound, double peak);

// Brings a piece to a common loudness: scales to the given RMS level, then
// bends peaks above 0.7 smoothly so that nothing exceeds `ceiling`.
void Master(Track& track, double rms, double ceiling);

std::vector<float> Interleave(const Track& track);

}  // namespace assetgen
