/*
 * Voices fill mono buffers from oscillators or noise and shape them with the in-place filters and
 * envelopes, then Track::Add sums them into stereo. Reverb, Normalise and Master work on the whole
 * mix afterwards, and Interleave lays it out as left-right pairs. Sums are not limited while
 * mixing, so they may pass 1 until Normalise or Master scales them. Voices that take a Random draw
 * from the caller's generator, so the order of calls on it shapes the sound.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

void Track::Add(const Mono& sound, long start, double gain, double pan, Wrap wrap) {
  // Maps pan to an angle from 0 to a quarter turn: -1 gives gains 1 and 0, 0 gives about 0.707
  // each, and the squares still sum to gain squared.
  double angle = (pan + 1) * M_PI / 4;
  double gl = gain * std::cos(angle), gr = gain * std::sin(angle);
  long frames = Frames();
  for (std::size_t i = 0; i < sound.size(); ++i) {
    long at = start + static_cast<long>(i);
    if (wrap == Wrap::Around) {
      // The remainder keeps the sign of at, so with 100 frames -30 stays -30 and becomes 70 below.
      // The track needs at least one frame here.
      at %= frames;
      if (at < 0) at += frames;
    } else if (at < 0 || at >= frames) {
      continue;
    }
    left[static_cast<std::size_t>(at)] += static_cast<float>(sound[i] * gl);
    right[static_cast<std::size_t>(at)] += static_cast<float>(sound[i] * gr);
  }
}

double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

namespace {
std::size_t FramesOf(double seconds) { return static_cast<std::size_t>(std::max(0.0, seconds) * kSampleRate); }
// Vibrato grows in over the first 0.4 seconds of a held note.
double VibratoDepth(double t) { return std::min(1.0, t / 0.4); }
}  // namespace

Mono Pluck(double hz, double seconds, double brightness, Random& random) {
  // Karplus-Strong: a burst of noise circulating in a delay line one period
  // long, averaged each round (which damps the highs first, like a string).
  Mono out(FramesOf(seconds));
  double period = kSampleRate / hz - 0.5;  // the averaging adds half a frame
  // Seeds enough frames that the oldest read, n - whole - 2, starts at index 1. At 440 Hz the
  // period is 99.73, so whole is 99 and length 102.
  auto length = static_cast<std::size_t>(period) + 3;
  std::vector<double> history(out.size() + length, 0.0);
  double smooth = 0;
  for (std::size_t i = 0; i < length; ++i) {
    smooth += (random.Range(-1, 1) - smooth) * (0.25 + 0.75 * brightness);
    history[i] = smooth;
  }
  auto whole = static_cast<std::size_t>(period);
  double fraction = period - double(whole);
  double loss = 0.9985 - 0.0025 * std::min(1.0, hz / 1500.0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::size_t n = i + length;
    double a = history[n - whole], b = history[n - whole - 1], c = history[n - whole - 2];
    // d0 and d1 are the string one period back and one frame earlier, interpolated because the
    // period is rarely whole; truncating it would detune high notes most.
    double d0 = a + (b - a) * fraction, d1 = b + (c - b) * fraction;
    history[n] = loss * 0.5 * (d0 + d1);
    out[i] = static_cast<float>(history[n]);
  }
  FadeEdges(out, 0.004);
  return out;
}

Mono Bell(double hz, double seconds, double decay, double hardness) {
  // Inharmonic partials of a struck bar or bowl, higher ones dying faster.
  static const double ratios[] = {1.0, 2.01, 2.76, 4.07, 5.43, 6.8};
  static const double levels[] = {1.0, 0.55, 0.35, 0.22, 0.12, 0.08};
  Mono out(FramesOf(seconds));
  for (int p = 0; p < 6; ++p) {
    double f = hz * ratios[p];
    // Partials past half the sample rate would fold back as false tones; at 3000 Hz the sixth,
    // 20400, is already dropped.
    if (f > kSampleRate * 0.45) continue;
    double level = levels[p] * (p == 0 ? 1.0 : hardness);
    double rate = (1.0 + p * 0.9) / decay;
    for (std::size_t i = 0; i < out.size(); ++i) {
      double t = double(i) / kSampleRate;
      out[i] += static_cast<float>(level * std::sin(2 * M_PI * f * t + p) * std::exp(-rate * t));
    }
  }
  FadeEdges(out, 0.002);
  return out;
}

Mono MusicBox(double hz, double seconds) {
  Mono out = Bell(hz, seconds, 1.6, 0.45);
  Mono tine = Bell(hz * 4.0, std::min(seconds, 0.3), 0.08, 0.2);
  for (std::size_t i = 0; i < tine.size() && i < out.size(); ++i) out[i] += 0.25f * tine[i];
  return out;
}

Mono Flute(double hz, double seconds, double sustain, double breath, Random& random) {
  Mono out(FramesOf(seconds));
  Mono air = Noise(seconds, random);
  Bandpass(air, hz * 2, 3.0);
  double phase = 0;
  double vibratoRate = 4.8 + random.Range(-0.4, 0.4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / kSampleRate;
    double vibrato = 1 + 0.006 * std::sin(2 * M_PI * vibratoRate * t) * VibratoDepth(t);
    // Phase is accumulated because the pitch moves; multiplying a changing frequency by t would
    // distort the vibrato more and more.
    phase += 2 * M_PI * hz * vibrato / kSampleRate;
    double tone = std::sin(phase) + 0.18 * std::sin(2 * phase) + 0.06 * std::sin(3 * phase);
    out[i] = static_cast<float>(tone * 0.8 + breath * air[i] * 6.0);
  }
  Envelope(out, 0.09, sustain, 0.25);
  return out;
}

Mono Pad(double hz, double seconds, double attack, double release, double brightness) {
  // Detuned band-limited saws, softened.
  Mono out(FramesOf(seconds));
  // Semitones despite the loop variable's name: -0.07 turns 440 Hz into about 438.2, and the three
  // layers beat slowly.
  const double detune[] = {-0.07, 0.0, 0.06};
  // Keeps harmonics up to about 6000 Hz, at most 12 and at least one: 1000 Hz gets 6, 8000 Hz gets
  // 1.
  int harmonics = std::max(1, static_cast<int>(std::min(12.0, 6000.0 / hz)));
  for (double cents : detune) {
    double f = hz * std::pow(2.0, cents / 12.0);
    for (int h = 1; h <= harmonics; ++h) {
      double level = std::pow(1.0 / h, 2.0 - brightness) / 3.0;
      double w = 2 * M_PI * f * h / kSampleRate;
      double phase = cents * 40 + h;
      for (std::size_t i = 0; i < out.size(); ++i) out[i] += static_cast<float>(level * std::sin(w * double(i) + phase));
    }
  }
  Envelope(out, attack, std::max(0.0, seconds - attack - release), release);
  return out;
}

Mono Drum(double hz, double seconds, double drop, double noise, Random& random) {
  Mono out(FramesOf(seconds));
  Mono hiss = Noise(seconds, random);
  Lowpass(hiss, 1200);
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / kSampleRate;
    // Pitch starts at hz * (1 + drop) and settles: with hz 60 and drop 1, from 120 to about 63
    // after 0.1 seconds.
    double f = hz * (1 + drop * std::exp(-t * 30));
    phase += 2 * M_PI * f / kSampleRate;
    double body = std::sin(phase) * std::exp(-t * 7.0 / seconds);
    double skin = hiss[i] * noise * std::exp(-t * 40);
    out[i] = static_cast<float>(body + skin);
  }
  FadeEdges(out, 0.001);
  return out;
}

Mono Noise(double seconds, Random& random) {
  Mono out(FramesOf(seconds));
  for (float& v : out) v = static_cast<float>(random.Range(-1, 1));
  return out;
}

void Lowpass(Mono& sound, double cutoffHz) {
  double a = 1 - std::exp(-2 * M_PI * cutoffHz / kSampleRate);
  double y = 0;
  for (float& v : sound) {
    y += a * (v - y);
    v = static_cast<float>(y);
  }
}

void Highpass(Mono& sound, double cutoffHz) {
  double a = 1 - std::exp(-2 * M_PI * cutoffHz / kSampleRate);
  double low = 0;
  for (float& v : sound) {
    low += a * (v - low);
    v = static_cast<float>(v - low);
  }
}

void Bandpass(Mono& sound, double centreHz, double q) {
  // RBJ biquad, constant skirt gain.
  double w = 2 * M_PI * centreHz / kSampleRate;
  // Gain at the centre equals q. centreHz must stay under half the sample rate, or alpha turns
  // negative and the feedback grows without end.
  double alpha = std::sin(w) / (2 * q);
  double b0 = alpha, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& v : sound) {
    double x = v;
    double y = (b0 * x + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    v = static_cast<float>(y);
  }
}

// The release falls to e^-3, about 5 percent, after release seconds and goes on to the buffer's
// end. An attack of 0 skips the ramp and its division.
void Envelope(Mono& sound, double attack, double hold, double release) {
  double a = attack * kSampleRate, h = hold * kSampleRate, r = release * kSampleRate;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    double n = double(i), g;
    if (n < a) g = n / a;
    else if (n < a + h) g = 1;
    else g = std::exp(-(n - a - h) / std::max(1.0, r) * 3.0);
    sound[i] = static_cast<float>(sound[i] * g);
  }
  FadeEdges(sound, 0.003);
}

void FadeEdges(Mono& sound, double seconds) {
  // At most half the buffer, so the two ramps never overlap; an empty sound gives 0 and is left
  // alone.
  std::size_t n = std::min(sound.size() / 2, FramesOf(seconds));
  for (std::size_t i = 0; i < n; ++i) {
    float g = static_cast<float>(double(i) / n);
    sound[i] *= g;
    sound[sound.size() - 1 - i] *= g;
  }
}

namespace {

// Echo with a filtered feedback path: the slot is read before it is overwritten, so the delay is
// the buffer's length, which must not be 0. Higher damp dulls later echoes sooner.
struct Comb {
  std::vector<float> buffer;
  std::size_t index = 0;
  float store = 0;
  float Process(float input, float feedback, float damp) {
    float output = buffer[index];
    store = output * (1 - damp) + store * damp;
    buffer[index] = input + store * feedback;
    if (++index >= buffer.size()) index = 0;
    return output;
  }
};

struct Allpass {
  std::vector<float> buffer;
  std::size_t index = 0;
  float Process(float input) {
    float buffered = buffer[index];
    float output = -input + buffered;
    buffer[index] = input + buffered * 0.5f;
    if (++index >= buffer.size()) index = 0;
    return output;
  }
};

void ReverbChannel(const Mono& input, Mono& output, int spread, double room, double damping, double wet, Wrap wrap) {
  // Delays in frames, 1116 being about 25 ms; uneven lengths keep the echoes from piling up
  // together.
  static const int combTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int allpassTuning[] = {556, 441, 341, 225};
  std::vector<Comb> combs;
  for (int t : combTuning) combs.push_back({std::vector<float>(static_cast<std::size_t>(t + spread), 0.0f)});
  std::vector<Allpass> allpasses;
  for (int t : allpassTuning) allpasses.push_back({std::vector<float>(static_cast<std::size_t>(t + spread), 0.0f)});
  // Room 0 to 1 gives 0.7 to 0.98; a feedback of 1 or more could ring forever.
  auto feedback = static_cast<float>(0.7 + 0.28 * room);
  auto damp = static_cast<float>(damping * 0.4);
  int passes = wrap == Wrap::Around ? 2 : 1;
  std::size_t frames = input.size();
  for (int pass = 0; pass < passes; ++pass)
    for (std::size_t i = 0; i < frames; ++i) {
      float in = input[i] * 0.015f;
      float sum = 0;
      for (Comb& comb : combs) sum += comb.Process(in, feedback, damp);
      for (Allpass& allpass : allpasses) sum = allpass.Process(sum);
      // The first pass of a loop just fills the delay lines. With wet 0.4 the mix is 0.8 dry plus
      // 1.2 reverb.
      if (pass == passes - 1) output[i] = static_cast<float>(input[i] * (1 - wet * 0.5) + sum * wet * 3.0);
    }
}

}  // namespace

void Reverb(Track& track, double room, double damping, double wet, Wrap wrap) {
  Mono left(track.left.size()), right(track.right.size());
  ReverbChannel(track.left, left, 0, room, damping, wet, wrap);
  ReverbChannel(track.right, right, 23, room, damping, wet, wrap);
  track.left = std::move(left);
  track.right = std::move(right);
}

void Normalise(Track& track, double peak) {
  // The floor avoids dividing by zero, so silence stays silent. One gain for both channels keeps
  // the stereo balance.
  float loudest = 1e-9f;
  for (float v : track.left) loudest = std::max(loudest, std::abs(v));
  for (float v : track.right) loudest = std::max(loudest, std::abs(v));
  auto gain = static_cast<float>(peak / loudest);
  for (float& v : track.left) v *= gain;
  for (float& v : track.right) v *= gain;
}

void Normalise(Mono& sound, double peak) {
  float loudest = 1e-9f;
  for (float v : sound) loudest = std::max(loudest, std::abs(v));
  auto gain = static_cast<float>(peak / loudest);
  for (float& v : sound) v *= gain;
}

void Master(Track& track, double rms, double ceiling) {
  double sum = 0;
  for (float v : track.left) sum += double(v) * v;
  for (float v : track.right) sum += double(v) * v;
  double current = std::sqrt(sum / std::max<std::size_t>(1, track.left.size() * 2));
  double gain = current > 0 ? rms / current : 1.0;
  const double knee = 0.7;
  auto shape = [&](float& v) {
    double x = v * gain, magnitude = std::abs(x);
    // The slope is 1 at the knee, so the bend starts without a corner. With ceiling 0.92, 0.9
    // becomes about 0.86; ceiling must lie above 0.7.
    if (magnitude > knee) magnitude = knee + (ceiling - knee) * std::tanh((magnitude - knee) / (ceiling - knee));
    v = static_cast<float>(x < 0 ? -magnitude : magnitude);
  };
  for (float& v : track.left) shape(v);
  for (float& v : track.right) shape(v);
}

// Left sets the length, so right needs at least as many frames.
std::vector<float> Interleave(const Track& track) {
  std::vector<float> out(track.left.size() * 2);
  for (std::size_t i = 0; i < track.left.size(); ++i) {
    out[i * 2] = track.left[i];
    out[i * 2 + 1] = track.right[i];
  }
  return out;
}

}  // namespace assetgen
