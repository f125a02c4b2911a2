// Background music. Every piece is a whole number of bars at a tempo whose
// beat is a whole number of frames, rendered into a circular track: notes
// and reverb that ring past the end continue at the start, so each file
// loops without a seam. Pitches are MIDI numbers; 0 is a rest.
#include <cmath>
#include <utility>

#include "Jobs.h"
#include "Synth.h"

namespace assetgen {
namespace {

struct Note {
  double at;      // in beats
  int pitch;
  double length;  // in beats
};

// Lays (pitch, beats) pairs end to end from `start`.
std::vector<Note> Phrase(double start, std::initializer_list<std::pair<int, double>> notes) {
  std::vector<Note> out;
  double at = start;
  // A rest still moves the position on, so it leaves a hole of its length and stores no Note. In
  // Kirigakure, the phrase from beat 8 with lengths 3, 5, a rest of 8, then 2 places its first
  // notes at beats 8, 11 and 24.
  for (auto [pitch, length] : notes) {
    if (pitch > 0) out.push_back({at, pitch, length});
    at += length;
  }
  return out;
}

// Couples the track with the arithmetic that places sounds in it. Positions are counted in whole
// beat frames, lengths in seconds from the tempo. The two agree only when kSampleRate * 60 divides
// evenly by the bpm, since _beatFrames drops any fraction.
class Score {
public:
  Score(int bpm, int bars, int beatsPerBar = 4)
      : _bpm(bpm), _beatFrames(kSampleRate * 60 / bpm), _beats(bars * beatsPerBar), track(_beatFrames * _beats) {}
  long Frame(double beat) const { return std::lround(beat * _beatFrames); }
  double Seconds(double beats) const { return beats * 60.0 / _bpm; }
  int Beats() const { return _beats; }
  // Wrap::Around lets a sound that runs over the end carry on from frame 0, so callers need not
  // cut long tails.
  void Add(const Mono& sound, double beat, double gain, double pan) { track.Add(sound, Frame(beat), gain, pan, Wrap::Around); }

private:
  int _bpm;
  long _beatFrames;
  int _beats;

public:
  // Declared after the private fields because members are built in declaration order and the
  // constructor sizes the track from _beatFrames and _beats. Moved above them, it would be sized
  // from values not yet set.
  Track track;
};

// Title: "Tumugumono" (what is spun). A koto over a soft pad in D, yo scale.
Track Tumugumono() {
  Random random("Tumugumono");
  Score s(72, 8);
  const int chords[8][4] = {{50, 57, 64, 69}, {47, 54, 62, 69}, {43, 50, 57, 59}, {45, 52, 59, 62},
                            {50, 57, 64, 66}, {47, 54, 62, 66}, {40, 52, 59, 62}, {45, 52, 57, 64}};
  for (int bar = 0; bar < 8; ++bar) {
    // A pad lasts 4.6 beats in a 4-beat bar, so each chord overlaps the next by 0.6 beat. The one
    // in bar 7 starts at beat 28 and ends at 32.6, which is beat 0.6 of the loop.
    for (int v = 0; v < 4; ++v) s.Add(Pad(MidiToHz(chords[bar][v]), s.Seconds(4.6), 1.2, 1.4, 0.6), bar * 4, 0.07, v % 2 ? 0.4 : -0.4);
    s.Add(Pluck(MidiToHz(chords[bar][0] - 12), s.Seconds(4), 0.5, random), bar * 4, 0.5, 0);
    // Arpeggio in eighths, up and back down the chord an octave higher.
    const int order[8] = {1, 2, 3, 2, 1, 2, 3, 2};
    for (int e = 0; e < 8; ++e) {
      // Index 0, the chord's lowest note, is left to the bass pluck above. Bar 0 (50, 57, 64, 69)
      // gives 69, 76, 81, 76 and then the same again.
      int pitch = chords[bar][order[e]] + 12;
      s.Add(Pluck(MidiToHz(pitch), s.Seconds(2.5), 0.6, random), bar * 4 + e * 0.5, e % 4 == 0 ? 0.3 : 0.2, e % 2 ? 0.3 : -0.2);
    }
  }
  // The lengths add up to 32 beats, the full 8 bars. Keep that sum when editing: a longer phrase
  // would wrap and sound over its own opening, a shorter one leaves a gap.
  std::vector<Note> melody = Phrase(0, {{81, 1}, {83, 0.5}, {81, 0.5}, {76, 2}, {74, 1}, {76, 1}, {71, 2},
                                        {74, 1}, {76, 0.5}, {79, 0.5}, {81, 2}, {83, 1}, {81, 1}, {76, 2},
                                        {81, 1}, {83, 1}, {86, 1}, {83, 1}, {81, 2}, {76, 1}, {79, 1},
                                        {76, 1}, {74, 1}, {71, 1}, {74, 1}, {76, 4}});
  for (const Note& n : melody) s.Add(Pluck(MidiToHz(n.pitch), s.Seconds(n.length + 2), 0.85, random), n.at, 0.42, 0.1);
  for (int bar : {0, 4}) s.Add(Bell(MidiToHz(86), 4, 1.4, 0.3), bar * 4, 0.12, -0.5);
  // Reverb comes before Master so that the tail is part of what Master works on.
  Reverb(s.track, 0.8, 0.4, 0.35, Wrap::Around);
  Master(s.track, 0.15, 0.92);
  // The track is a member of the local s, so a plain return would copy the whole buffer; the move
  // hands it over instead.
  return std::move(s.track);
}

// Night in the village: a bamboo flute in the miyako-bushi mode over a drone
// and the wind.
Track Oborozukiyo() {
  Random random("Oborozukiyo");
  Score s(60, 8);
  double loop = s.Seconds(s.Beats());
  for (int pitch : {40, 47, 52}) {
    Mono drone = Pad(MidiToHz(pitch), loop, 0.01, 0.0, 0.3);
    // Swell twice per loop; a whole number of periods keeps the join clean.
    for (std::size_t i = 0; i < drone.size(); ++i) drone[i] *= static_cast<float>(0.7 + 0.3 * std::sin(2 * M_PI * 2 * i / double(drone.size()) + pitch));
    s.track.Add(drone, 0, 0.08, pitch == 47 ? 0.5 : -0.3, Wrap::Around);
  }
  Mono wind = Noise(loop, random);
  Bandpass(wind, 600, 0.7);
  for (std::size_t i = 0; i < wind.size(); ++i) wind[i] *= static_cast<float>(0.5 + 0.5 * std::sin(2 * M_PI * 3 * i / double(wind.size())));
  s.track.Add(wind, 0, 0.05, 0.2, Wrap::Around);
  std::vector<Note> melody = Phrase(0, {{71, 2}, {72, 1}, {71, 1}, {69, 3}, {65, 1}, {64, 4}, {0, 2}, {65, 1}, {69, 1},
                                        {71, 2}, {76, 2}, {72, 2}, {71, 1}, {69, 1}, {71, 4}, {0, 4}});
  // The third argument is the note's length less a fixed 0.2 s, so a note must last longer than
  // that to keep it positive. The shortest here is one beat, 1 s at 60 bpm, which gives 0.8.
  for (const Note& n : melody) s.Add(Flute(MidiToHz(n.pitch), s.Seconds(n.length) + 0.6, s.Seconds(n.length) - 0.2, 0.05, random), n.at, 0.34, 0.15);
  for (int bar = 0; bar < 8; ++bar) {
    s.Add(Pluck(MidiToHz(bar % 2 ? 47 : 40), s.Seconds(4), 0.4, random), bar * 4, 0.35, -0.3);
    if (bar % 2 == 1) {
      s.Add(Pluck(MidiToHz(72), s.Seconds(3), 0.7, random), bar * 4 + 2.5, 0.16, 0.4);
      s.Add(Pluck(MidiToHz(65), s.Seconds(3), 0.7, random), bar * 4 + 3, 0.16, 0.4);
    }
  }
  Reverb(s.track, 0.9, 0.3, 0.45, Wrap::Around);
  Master(s.track, 0.15, 0.92);
  return std::move(s.track);
}

// The festival: drums, a small hand gong and a bright transverse flute.
Track Matsuribayashi() {
  Random random("Matsuribayashi");
  Score s(105, 8);
  for (int bar = 0; bar < 8; ++bar) {
    double b = bar * 4;
    const double don[] = {0, 1.5, 2, 3};
    for (double at : don) s.Add(Drum(MidiToHz(45), 0.5, 1.2, 0.6, random), b + at, at == 0 ? 0.8 : 0.55, -0.1);
    for (double at : {1.0, 3.5}) s.Add(Drum(MidiToHz(64), 0.12, 0.5, 1.5, random), b + at, 0.35, 0.3);  // rim
    if (bar % 4 == 0) s.Add(Drum(MidiToHz(33), 1.6, 0.8, 0.4, random), b, 0.9, 0);
    for (int e = 0; e < 8; ++e) {
      // Leaves out eighths 3 and 7, so the gong is silent at beats 1.5 and 3.5 of the bar, where a
      // drum strikes instead. Of those that remain, 1 and 5 are higher and softer.
      if (e % 4 == 3) continue;
      double level = e % 2 ? 0.12 : 0.2;
      s.Add(Bell(MidiToHz(96 + (e % 2) * 2), 0.25, 0.07, 0.9), b + e * 0.5, level, 0.5);
    }
  }
  auto fue = Phrase(0, {{79, 0.5}, {81, 0.5}, {84, 1}, {86, 0.5}, {84, 0.5}, {81, 1},
                        {79, 0.5}, {76, 0.5}, {79, 1}, {81, 2},
                        {84, 0.5}, {86, 0.5}, {88, 1}, {86, 0.5}, {84, 0.5}, {81, 0.5}, {84, 0.5},
                        {86, 2}, {84, 1}, {81, 1},
                        {79, 0.5}, {81, 0.5}, {84, 1}, {86, 0.5}, {88, 0.5}, {86, 1},
                        {84, 0.5}, {81, 0.5}, {79, 1}, {76, 1}, {79, 1},
                        {81, 0.5}, {84, 0.5}, {81, 0.5}, {79, 0.5}, {76, 1}, {74, 1},
                        {76, 2}, {79, 2}});
  // The third argument is a share of the note, not its length less a constant as for the other
  // flutes. A half beat at 105 bpm lasts about 0.286 s and gives 0.2 s; taking off 0.2 s would
  // leave under 0.09.
  for (const Note& n : fue) s.Add(Flute(MidiToHz(n.pitch), s.Seconds(n.length) + 0.25, s.Seconds(n.length) * 0.7, 0.03, random), n.at, 0.3, -0.25);
  for (int bar = 0; bar < 8; ++bar)
    for (int pitch : {55, 62}) s.Add(Pluck(MidiToHz(pitch + (bar % 2 ? -2 : 0)), s.Seconds(2), 0.5, random), bar * 4 + 2, 0.18, 0.2);
  Reverb(s.track, 0.6, 0.5, 0.25, Wrap::Around);
  Master(s.track, 0.15, 0.92);
  return std::move(s.track);
}

// The mist's master: low beating drones, a heartbeat and cold bells.
Track Kirigakure() {
  Random random("Kirigakure");
  Score s(50, 8);
  double loop = s.Seconds(s.Beats());
  // Pitches 36 and 37 are a semitone apart, roughly 65.4 and 69.3 Hz, so together they beat about
  // four times a second.
  for (double pitch : {36.0, 37.0, 43.0}) {
    Mono drone = Pad(MidiToHz(pitch), loop, 0.01, 0.0, 0.5);
    s.track.Add(drone, 0, 0.09, pitch == 37.0 ? 0.6 : -0.4, Wrap::Around);
  }
  for (int beat = 0; beat < s.Beats(); beat += 2) {
    s.Add(Drum(MidiToHz(31), 0.6, 0.6, 0.3, random), beat, 0.7, 0);
    s.Add(Drum(MidiToHz(29), 0.5, 0.6, 0.3, random), beat + 0.35, 0.45, 0);
  }
  for (int bar = 0; bar < 8; bar += 2) {
    s.Add(Bell(MidiToHz(78), 6, 2.5, 0.6), bar * 4, 0.16, -0.5);
    s.Add(Bell(MidiToHz(84), 6, 2.5, 0.6), bar * 4 + 0.02, 0.12, 0.5);
    // A breath of noise swelling into the next strike.
    Mono swell = Noise(s.Seconds(4), random);
    Bandpass(swell, 1800, 1.2);
    // The cube keeps the noise faint until late: an eighth of full gain halfway through. Each
    // swell starts 4 beats after a strike and lasts 4, so it peaks as the next one sounds; the
    // last covers beats 28 to 32 and leads into the bell at beat 0.
    for (std::size_t i = 0; i < swell.size(); ++i) swell[i] *= static_cast<float>(std::pow(double(i) / swell.size(), 3));
    s.Add(swell, bar * 4 + 4, 0.25, 0.2);
  }
  auto low = Phrase(8, {{62, 3}, {61, 5}, {0, 8}, {62, 2}, {63, 2}, {61, 4}});
  for (const Note& n : low) s.Add(Flute(MidiToHz(n.pitch), s.Seconds(n.length) + 0.8, s.Seconds(n.length) - 0.3, 0.09, random), n.at, 0.22, -0.2);
  Reverb(s.track, 0.95, 0.2, 0.5, Wrap::Around);
  Master(s.track, 0.15, 0.92);
  return std::move(s.track);
}

// Memories: a music box in A minor over a quiet pad.
Track Omoide() {
  Random random("Omoide");
  Score s(70, 8);
  const int chords[8][3] = {{57, 60, 64}, {53, 57, 60}, {48, 55, 64}, {55, 59, 62},
                            {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
  for (int bar = 0; bar < 8; ++bar) {
    // The pans come out as -1, 0 and 1 for the three voices. One chord table feeds both parts: an
    // octave down here, an octave up in the music box.
    for (int v = 0; v < 3; ++v) s.Add(Pad(MidiToHz(chords[bar][v] - 12), s.Seconds(4.5), 1.0, 1.5, 0.3), bar * 4, 0.06, v - 1.0);
    const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    for (int e = 0; e < 8; ++e) s.Add(MusicBox(MidiToHz(chords[bar][order[e]] + 12), 1.8), bar * 4 + e * 0.5, 0.12, 0.35);
  }
  auto tune = Phrase(0, {{88, 1.5}, {86, 0.5}, {84, 2}, {81, 3}, {84, 1}, {83, 1.5}, {84, 0.5}, {86, 2}, {79, 4},
                         {88, 1.5}, {89, 0.5}, {88, 2}, {84, 3}, {81, 1}, {83, 2}, {80, 2}, {81, 4}});
  for (const Note& n : tune) s.Add(MusicBox(MidiToHz(n.pitch), 2.4), n.at, 0.3, -0.2);
  Reverb(s.track, 0.85, 0.4, 0.4, Wrap::Around);
  Master(s.track, 0.15, 0.92);
  return std::move(s.track);
}

// Dawn, for the last chapter: warm pad, koto and flute in C.
Track Akatsuki() {
  Random random("Akatsuki");
  Score s(75, 8);
  const int chords[8][4] = {{48, 55, 64, 67}, {43, 55, 62, 67}, {45, 52, 60, 64}, {41, 53, 57, 64},
                            {48, 55, 64, 67}, {40, 52, 59, 67}, {41, 53, 60, 65}, {43, 50, 59, 62}};
  for (int bar = 0; bar < 8; ++bar) {
    for (int v = 0; v < 4; ++v) s.Add(Pad(MidiToHz(chords[bar][v]), s.Seconds(4.5), 0.8, 1.6, 0.8), bar * 4, 0.06, v % 2 ? 0.5 : -0.5);
    s.Add(Pluck(MidiToHz(chords[bar][0] - 12), s.Seconds(4), 0.4, random), bar * 4, 0.45, 0);
    const int order[6] = {1, 2, 3, 2, 3, 2};
    // Six eighths from beat 1 to 3.5, leaving the start of the bar to the bass. Bar 0 plays 67,
    // 76, 79, 76, 79, 76.
    for (int e = 0; e < 6; ++e) s.Add(Pluck(MidiToHz(chords[bar][order[e]] + 12), s.Seconds(2), 0.55, random), bar * 4 + 1 + e * 0.5, 0.16, 0.35);
  }
  auto melody = Phrase(0, {{76, 2}, {79, 1}, {81, 1}, {79, 3}, {74, 1}, {72, 2}, {74, 1}, {76, 1}, {77, 4},
                           {76, 2}, {79, 1}, {84, 1}, {83, 3}, {79, 1}, {77, 1}, {76, 1}, {74, 2}, {74, 4}});
  for (const Note& n : melody) s.Add(Flute(MidiToHz(n.pitch), s.Seconds(n.length) + 0.5, s.Seconds(n.length) - 0.15, 0.04, random), n.at, 0.3, -0.15);
  Reverb(s.track, 0.85, 0.35, 0.4, Wrap::Around);
  Master(s.track, 0.15, 0.92);
  return std::move(s.track);
}

struct Piece {
  const char* name;
  Track (*render)();
};
// Both the lookup by name and the job list read this table, so a new piece needs only its function
// and one entry here.
const Piece kPieces[] = {
    {"Tumugumono", Tumugumono}, {"Oborozukiyo", Oborozukiyo}, {"Matsuribayashi", Matsuribayashi},
    {"Kirigakure", Kirigakure}, {"Omoide", Omoide},           {"Akatsuki", Akatsuki},
};

}  // namespace

Track RenderMusic(const std::string& name) {
  for (const Piece& piece : kPieces)
    if (name == piece.name) return piece.render();
  // An unknown name is not reported as an error: the caller gets a track of zero frames and has to
  // check for it.
  return Track(0);
}

void AddMusicJobs(std::vector<Job>& jobs) {
  for (const Piece& piece : kPieces) {
    std::string key = std::string("BGM/") + piece.name;
    auto render = piece.render;
    // Nothing is rendered here; the piece is built when the job runs. The key is captured by copy
    // because the local one is gone by then.
    jobs.push_back({key, [key, render](const OutputFolders& out) { SaveWav(Interleave(render()), 2, kSampleRate, out.sounds / (key + ".wav")); }});
  }
}

}  // namespace assetgen
