// Sound effects: short mono sounds, made from the same voices as the music.
// Interface sounds (clicks) are kept quiet; story sounds are louder.
#include <cmath>

#include "Jobs.h"
#include "Synth.h"

namespace assetgen {
namespace {

Mono Silence(double seconds) { return Mono(static_cast<std::size_t>(seconds * kSampleRate), 0.0f); }

// Adds to what out already holds and never lengthens it, so a sound running past the end is cut
// off. The time must not be negative, because it becomes an unsigned index.
void MixInto(Mono& out, const Mono& sound, double at, double gain) {
  auto start = static_cast<std::size_t>(at * kSampleRate);
  for (std::size_t i = 0; i < sound.size() && start + i < out.size(); ++i) out[start + i] += static_cast<float>(sound[i] * gain);
}

// The text advance: a soft wooden tick.
Mono Click14() {
  Random random("Click14");
  Mono out = Silence(0.09);
  // Noise with a length and a generator is the synthesiser's function, not the lattice noise class
  // of the same name.
  Mono tick = Noise(0.02, random);
  Bandpass(tick, 2600, 2.5);
  Envelope(tick, 0.0005, 0.002, 0.01);
  MixInto(out, tick, 0, 1.0);
  MixInto(out, Bell(1400, 0.08, 0.02, 0.3), 0, 0.25);
  // Normalising last means that the mixing gains only set the balance between layers, while this
  // figure sets the level of the whole sound: 0.35 here against 0.85 for Impact.
  Normalise(out, 0.35);
  return out;
}

// The second note is seven semitones above the first, so the sound rises; ClickNo falls by five
// instead.
Mono ClickYes() {
  Mono out = Silence(0.5);
  MixInto(out, Bell(MidiToHz(88), 0.4, 0.25, 0.3), 0, 0.6);
  MixInto(out, Bell(MidiToHz(95), 0.4, 0.3, 0.3), 0.07, 0.5);
  Normalise(out, 0.45);
  return out;
}

Mono ClickNo() {
  Mono out = Silence(0.45);
  MixInto(out, Bell(MidiToHz(81), 0.35, 0.18, 0.15), 0, 0.6);
  MixInto(out, Bell(MidiToHz(76), 0.35, 0.2, 0.15), 0.08, 0.55);
  Lowpass(out, 3000);
  Normalise(out, 0.4);
  return out;
}

// The shrine bells shaken on their rope: a cluster of small bells.
Mono Suzuwonarasu() {
  Random random("Suzuwonarasu");
  Mono out = Silence(2.4);
  // The shakes start at 0, 0.32 and 0.64 seconds. The bells weaken by a fifth of their first level
  // each time, while the rattle stays equally loud.
  for (int shake = 0; shake < 3; ++shake) {
    double at = shake * 0.32;
    for (int i = 0; i < 14; ++i) {
      double hz = random.Range(2600, 4400);
      MixInto(out, Bell(hz, 1.6, random.Range(0.25, 0.6), 0.5), at + random.Range(0, 0.12), random.Range(0.2, 0.45) * (1 - shake * 0.2));
    }
    Mono rattle = Noise(0.1, random);
    Bandpass(rattle, 6000, 2);
    Envelope(rattle, 0.002, 0.02, 0.05);
    MixInto(out, rattle, at, 0.4);
  }
  FadeEdges(out, 0.01);
  Normalise(out, 0.7);
  return out;
}

Mono Footsteps() {
  Random random("Footsteps");
  Mono out = Silence(2.2);
  for (int step = 0; step < 4; ++step) {
    // The 0.05 lead-in outweighs the largest negative jitter, so the first step starts no earlier
    // than 0.03 seconds and MixInto gets a valid time.
    double at = 0.05 + step * 0.5 + random.Range(-0.02, 0.02);
    for (int grain = 0; grain < 30; ++grain) {  // gravel crunching under a sandal
      Mono g = Noise(0.012, random);
      Bandpass(g, random.Range(900, 2800), 1.5);
      Envelope(g, 0.001, 0.002, 0.006);
      // Multiplying two random values crowds the grains towards the start of the step: their
      // average delay is 0.0225 seconds, not 0.045.
      MixInto(out, g, at + random.Range(0, 0.09) * random.Uniform(), random.Range(0.3, 1.0));
    }
    MixInto(out, Drum(90, 0.12, 0.3, 0.2, random), at, 0.5);
  }
  Normalise(out, 0.6);
  return out;
}

Mono Wind() {
  Random random("Wind");
  Mono out = Noise(4.0, random);
  // A second noise, filtered down to slow swings, serves as the loudness of the gusts. It must be
  // as long as out because the loop reads both with one index. The filter leaves it weak, hence
  // the factor of 8.
  Mono slow = Noise(4.0, random);
  Lowpass(slow, 1.5);
  Bandpass(out, 500, 0.8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / out.size();
    out[i] *= static_cast<float>(std::sin(M_PI * t) * (0.6 + 8.0 * std::abs(slow[i])));
  }
  FadeEdges(out, 0.2);
  Normalise(out, 0.6);
  return out;
}

// A sliding paper door: friction rising and falling, then the frame knocks.
Mono Door() {
  Random random("Door");
  Mono out = Silence(1.3);
  Mono slide = Noise(0.8, random);
  Bandpass(slide, 700, 1.0);
  for (std::size_t i = 0; i < slide.size(); ++i) {
    double t = double(i) / slide.size();
    // Here t runs from 0 to 1 over 0.8 seconds, so 23 cycles make a flutter of about 29 Hz. The
    // knock is mixed in at 0.8, just as the slide ends.
    slide[i] *= static_cast<float>(std::sin(M_PI * t) * (0.7 + 0.3 * std::sin(2 * M_PI * 23 * t)));
  }
  MixInto(out, slide, 0, 0.8);
  MixInto(out, Drum(160, 0.2, 0.4, 0.8, random), 0.8, 0.9);
  Normalise(out, 0.6);
  return out;
}

// A deep blow that goes with the stage shaking.
Mono Impact() {
  Random random("Impact");
  Mono out = Silence(2.5);
  MixInto(out, Drum(42, 2.0, 1.5, 1.2, random), 0, 1.0);
  Mono rumble = Noise(2.4, random);
  Lowpass(rumble, 180);
  Envelope(rumble, 0.01, 0.2, 1.2);
  MixInto(out, rumble, 0, 2.5);
  Normalise(out, 0.85);
  return out;
}

// A blade leaving its scabbard: a swish, then the steel rings.
Mono Katana() {
  Random random("Katana");
  Mono out = Silence(2.0);
  Mono swish = Noise(0.35, random);
  Bandpass(swish, 4000, 1.2);
  // The swish swells to its end: halfway through it is at 0.35 of its level. The bells enter at
  // 0.33 seconds, just before it stops.
  for (std::size_t i = 0; i < swish.size(); ++i) swish[i] *= static_cast<float>(std::pow(double(i) / swish.size(), 1.5));
  MixInto(out, swish, 0, 0.6);
  for (double hz : {2350.0, 3710.0, 5230.0}) MixInto(out, Bell(hz, 1.6, 0.9, 0.2), 0.33, 0.3);
  Normalise(out, 0.7);
  return out;
}

// Water: a lantern set on the river, small splashes and bubbles.
Mono Water() {
  Random random("Water");
  Mono out = Silence(2.0);
  Mono splash = Noise(0.3, random);
  Lowpass(splash, 2500);
  Envelope(splash, 0.005, 0.03, 0.2);
  MixInto(out, splash, 0.02, 0.7);
  for (int i = 0; i < 18; ++i) {
    double at = random.Range(0.05, 1.6), hz = random.Range(500, 1400), length = random.Range(0.03, 0.08);
    Mono bubble = Silence(length);
    for (std::size_t k = 0; k < bubble.size(); ++k) {
      double t = double(k) / kSampleRate;
      // The growing phase term makes the pitch climb as hz * (1 + 12t): a 1000 Hz bubble lasting
      // 0.05 seconds ends near 1600 Hz. The decay leaves about 5% at the end, whatever the length.
      bubble[k] = static_cast<float>(std::sin(2 * M_PI * hz * t * (1 + 6 * t)) * std::exp(-t / length * 3));
    }
    // Later bubbles are quieter. As at stays below 1.6, the factor remains positive.
    MixInto(out, bubble, at, random.Range(0.1, 0.35) * (1.7 - at));
  }
  Normalise(out, 0.6);
  return out;
}

// The temple bell: a long low hum with beating partials.
Mono Kane() {
  Mono out = Silence(6.0);
  // Each row holds a frequency in Hz, a level and a decay time in seconds. The first two differ by
  // 1.2 Hz, which makes the hum swell about every 0.83 seconds.
  const double partials[][3] = {{110, 1.0, 6.0}, {111.2, 0.7, 5.5}, {182, 0.5, 3.5}, {263, 0.35, 2.5}, {351, 0.2, 1.6}, {522, 0.12, 1.0}};
  for (const auto& p : partials)
    for (std::size_t i = 0; i < out.size(); ++i) {
      double t = double(i) / kSampleRate;
      out[i] += static_cast<float>(p[1] * std::sin(2 * M_PI * p[0] * t) * std::exp(-t / p[2]));
    }
  Random random("Kane");
  Mono strike = Noise(0.05, random);
  Lowpass(strike, 800);
  MixInto(out, strike, 0, 0.8);
  // The lowest partial still has over a third of its level after 6 seconds, so without a fade the
  // sound would end in a click.
  FadeEdges(out, 0.01);
  Normalise(out, 0.8);
  return out;
}

Mono Coin() {
  Mono out = Silence(0.9);
  MixInto(out, Bell(3150, 0.8, 0.35, 0.6), 0, 0.7);
  MixInto(out, Bell(4420, 0.6, 0.3, 0.4), 0.12, 0.4);
  MixInto(out, Bell(3300, 0.5, 0.2, 0.4), 0.21, 0.25);
  Normalise(out, 0.55);
  return out;
}

Mono Paper() {
  Random random("Paper");
  Mono out = Silence(0.9);
  for (int i = 0; i < 120; ++i) {
    Mono crackle = Noise(random.Range(0.004, 0.02), random);
    Highpass(crackle, 1500);
    FadeEdges(crackle, 0.001);
    double at = random.Range(0, 0.8);
    // The sine makes the crackling grow from nothing, peak at 0.41 seconds and die down. Dividing
    // by 0.82, a little above the latest start of 0.8, keeps the gain from turning negative.
    MixInto(out, crackle, at, random.Range(0.2, 1.0) * std::sin(M_PI * at / 0.82));
  }
  Normalise(out, 0.5);
  return out;
}

Mono Heartbeat() {
  Random random("Heartbeat");
  Mono out = Silence(1.6);
  // Two beats 0.8 seconds apart fill 1.6 seconds exactly, so the sound keeps its rhythm when
  // repeated end to end.
  for (double at : {0.0, 0.8}) {
    MixInto(out, Drum(55, 0.25, 0.5, 0.1, random), at, 1.0);
    MixInto(out, Drum(48, 0.25, 0.5, 0.1, random), at + 0.25, 0.7);
  }
  Lowpass(out, 400);
  Normalise(out, 0.8);
  return out;
}

struct Effect {
  const char* name;
  Mono (*render)();
};
// An effect is produced only if it is listed here. The name becomes both the job key and the file
// name.
const Effect kEffects[] = {
    {"Click14", Click14}, {"ClickYes", ClickYes}, {"ClickNo", ClickNo}, {"Suzuwonarasu", Suzuwonarasu},
    {"Footsteps", Footsteps}, {"Wind", Wind}, {"Door", Door}, {"Impact", Impact}, {"Katana", Katana},
    {"Water", Water}, {"Kane", Kane}, {"Coin", Coin}, {"Paper", Paper}, {"Heartbeat", Heartbeat},
};

}  // namespace

void AddSoundJobs(std::vector<Job>& jobs) {
  for (const Effect& effect : kEffects) {
    std::string key = std::string("SE/") + effect.name;
    auto render = effect.render;
    // Rendering waits until the job runs. The key and the function pointer are captured by value
    // because both locals are gone by then. The key "SE/Door" ends up as SE/Door.wav under the
    // sounds folder.
    jobs.push_back({key, [key, render](const OutputFolders& out) { SaveWav(render(), 1, kSampleRate, out.sounds / (key + ".wav")); }});
  }
}

}  // namespace assetgen
