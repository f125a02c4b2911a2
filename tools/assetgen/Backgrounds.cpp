// Backgrounds (1080 x 1920, portrait), the title art and the end-roll picture.
// Every background is written as a picture plus an object template naming it.
// The lower third of the screen is covered by the text window during play, so
// the subject of each picture sits in its upper two thirds.
#include <map>

#include "Jobs.h"
#include "Scenery.h"

namespace assetgen {
namespace {

// Positions below are canvas pixels with y growing downwards, so ground is painted from a large y
// down to H. Many are fractions of W and H, but widths, offsets and stroke sizes are plain pixels
// and would not follow a change of size.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
// Kept as doubles so that fractions and quotients of the size are computed in floating point.
// WriteBackground and the ending job need the integer forms for the Canvas.
constexpr double W = kWidth;
constexpr double H = kHeight;

const Color kWarmLantern = Rgb(255, 150, 70);
const Color kRedLantern = Rgb(235, 80, 50);

// VillageNight, Mansion, ShrineGrounds and River share these stops, so a change here alters four
// pictures. Positions run from 0 to 1 in rising order.
GradientStops NightSky() {
  return {{0.0, Rgb(6, 8, 24)}, {0.35, Rgb(16, 22, 52)}, {0.6, Rgb(38, 44, 82)}, {0.75, Rgb(58, 60, 96)}, {1.0, Rgb(20, 20, 34)}};
}

// A row of lanterns hanging from a sagging cord between two points.
void LanternString(Canvas& canvas, Vec2 from, Vec2 to, double sag, int count, double size, Color paper, double glow) {
  // A quadratic curve passes halfway between its control point and the middle of its chord, so the
  // control point is lowered by twice the sag. With sag 70 it sits 140 px below the chord and the
  // cord's middle hangs 70 px low.
  Vec2 control{(from.x + to.x) / 2, (from.y + to.y) / 2 + sag * 2};
  canvas.Paint(StrokeMask(canvas, Bezier(from, control, to, 40), 2.0), Rgb(18, 14, 16));
  for (int i = 1; i <= count; ++i) {
    // Dividing by count + 1 keeps lanterns off both ends of the cord: seven of them sit at t = 1/8
    // to 7/8.
    double t = double(i) / (count + 1), u = 1 - t;
    // This is the same quadratic as the cord's, evaluated at t, so the lanterns stay on the cord.
    // If the curve above changes, this formula must change with it.
    Vec2 p = from * (u * u) + control * (2 * u * t) + to * (t * t);
    // The lantern is placed 0.75 of its size below the cord. The last argument turns true only
    // above 40, so in VillageNight the string of size 56 gets it and the one of size 30 does not.
    PaperLantern(canvas, {p.x, p.y + size * 0.75}, size, paper, glow, size > 40);
  }
}

// Like the other scenes, this one is layered from back to front: sky, hills, mist, ground, then
// near objects, with the vignette last. Moving a call changes what covers what.
void Station(Canvas& c) {
  Random random("Station");
  SkyGradient(c, {{0.0, Rgb(18, 18, 52)}, {0.3, Rgb(58, 44, 96)}, {0.48, Rgb(150, 92, 128)}, {0.56, Rgb(232, 150, 120)}, {0.62, Rgb(120, 90, 110)}, {1.0, Rgb(16, 14, 24)}});
  Stars(c, random, 260, H * 0.35, 0.7);
  Moon(c, {W * 0.72, H * 0.2}, 38, Rgb(255, 236, 214), 0.8);
  Ridge(c, 11, H * 0.52, 110, 520, Rgb(118, 92, 128), Rgb(92, 78, 112));
  Mist(c, 12, H * 0.56, 90, Rgb(220, 170, 170), 0.55, 420);
  Ridge(c, 13, H * 0.6, 80, 360, Rgb(58, 48, 78), Rgb(40, 34, 58));
  Mist(c, 14, H * 0.63, 70, Rgb(170, 140, 170), 0.45, 300);
  // Platform and rails.
  double ground = H * 0.7;
  c.Paint(RectMask(c, 0, ground, W, H), Rgb(22, 18, 28));
  // Both rails start close together and fan out towards the viewer. An offset of 0.18 puts a rail
  // 10.8 px from the track's centre at the ground line and 468 px from it at the bottom edge.
  for (double offset : {-0.18, 0.18}) {
    c.Paint(StrokeMask(c, {{W * 0.55 + offset * 60, ground}, {W * 0.55 + offset * 2600, H}}, 5), Rgb(120, 96, 110));
  }
  for (int i = 0; i < 12; ++i) {
    // The exponent above 1 crowds the sleepers near the horizon. For i = 0, t is 0 and the sleeper
    // is 80 px wide and 3 px high; for i = 11, t is about 0.86, giving some 1290 px by 22 px.
    double t = std::pow(i / 12.0, 1.7);
    double y = ground + t * (H - ground);
    double half = 40 + t * 700;
    c.Paint(RectMask(c, W * 0.55 - half, y, W * 0.55 + half, y + 3 + t * 22), Rgb(34, 28, 36));
  }
  // Painted after the track so that the platform hides its left side near the viewer. At the
  // bottom edge the platform reaches x = 324, while the left rail ends at x = 126.
  c.Paint(PolygonMask(c, {{0, ground - 30}, {W * 0.38, ground - 6}, {W * 0.3, H}, {0, H}}), Rgb(30, 26, 34));
  // Shelter roof and posts.
  Color dark = Rgb(14, 12, 18);
  c.Paint(PolygonMask(c, {{0, H * 0.5}, {W * 0.42, H * 0.545}, {W * 0.42, H * 0.56}, {0, H * 0.53}}), dark);
  for (double x : {W * 0.08, W * 0.36}) c.Paint(RectMask(c, x, H * 0.54, x + 12, ground + 20), dark);
  c.Paint(RectMask(c, W * 0.12, H * 0.6, W * 0.3, H * 0.62), dark);  // name board
  c.Paint(RectMask(c, W * 0.14, H * 0.62, W * 0.15, H * 0.64), dark);
  c.Paint(RectMask(c, W * 0.27, H * 0.62, W * 0.28, H * 0.64), dark);
  // A lamp on a pole, the one light of the station.
  c.Paint(RectMask(c, W * 0.46, H * 0.47, W * 0.465, ground + 8), dark);
  c.Paint(RectMask(c, W * 0.43, H * 0.47, W * 0.465, H * 0.475), dark);
  c.AddGlow({W * 0.435, H * 0.482}, 22, Rgb(255, 214, 150), 1.2);
  c.AddGlow({W * 0.435, H * 0.6}, 180, Rgb(255, 170, 110), 0.12, 1.6);
  Mist(c, 15, H * 0.74, 120, Rgb(120, 100, 130), 0.35, 260);
  Vignette(c, 0.45);
}

void VillageNight(Canvas& c) {
  Random random("VillageNight");
  SkyGradient(c, NightSky());
  Stars(c, random, 420, H * 0.5, 0.9);
  Moon(c, {W * 0.25, H * 0.16}, 52, Rgb(240, 232, 210), 1.0);
  Ridge(c, 21, H * 0.5, 120, 600, Rgb(40, 46, 80), Rgb(30, 34, 62));
  Mist(c, 22, H * 0.55, 100, Rgb(140, 150, 190), 0.5, 380);
  double ground = H * 0.66;
  // Two rows of houses along the road, smaller towards the centre.
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 5; ++i) {
      // Scale falls from 1.0 to 0.32 over the five houses, and size, spacing and ground offset
      // shrink with i to suggest distance.
      double scale = 1.0 - i * 0.17;
      double w = 300 * scale, h = 260 * scale;
      // The right row subtracts the house width as well, which makes it the mirror image of the
      // left one: house 0 covers -60 to 240 on the left and 840 to 1140 on the right.
      double x = side == 0 ? -60 + i * 150 * scale * 1.3 : W + 60 - i * 150 * scale * 1.3 - w;
      double gy = ground + (4 - i) * 14.0;
      // The second draw happens only when the first succeeds. Changing the 0.6 therefore also
      // shifts which random numbers the later houses receive.
      House(c, x, gy, w, h, Mix(Rgb(12, 12, 22), Rgb(34, 36, 60), i / 5.0), random.Chance(0.6) ? random.Range(0.4, 1.0) : 0.0);
    }
  }
  // The two verges below reuse the road's corner points, at 0.44 W and 0.56 W on the ground line
  // and beyond the picture's sides at the bottom. Move them together, or gaps open along the road.
  c.Paint(PolygonMask(c, {{W * 0.44, ground}, {W * 0.56, ground}, {W * 1.1, H}, {-W * 0.1, H}}), Rgb(36, 34, 50));
  c.Paint(PolygonMask(c, {{0, ground + 60}, {W * 0.44, ground}, {-W * 0.1, H}, {0, H}}), Rgb(18, 16, 26));
  c.Paint(PolygonMask(c, {{W, ground + 60}, {W * 0.56, ground}, {W * 1.1, H}, {W, H}}), Rgb(18, 16, 26));
  LanternString(c, {-20, H * 0.36}, {W + 20, H * 0.33}, 70, 7, 56, kWarmLantern, 0.9);
  LanternString(c, {W * 0.1, H * 0.5}, {W * 0.9, H * 0.49}, 30, 6, 30, kWarmLantern, 0.7);
  c.AddGlow({W * 0.5, H * 0.72}, 260, Rgb(255, 150, 90), 0.1, 0.6);
  Mist(c, 23, H * 0.7, 140, Rgb(130, 130, 170), 0.4, 300);
  Vignette(c, 0.5);
}

void LampRoom(Canvas& c) {
  Random random("LampRoom");
  Noise grain(31);
  c.Fill([&](double x, double y) {
    // Dividing x by 6 but y by 240 stretches the noise 40 times further down than across, which
    // turns it into upright grain.
    double n = grain.Fractal(x / 6, y / 240, 3);
    return Mix(Rgb(46, 30, 22), Rgb(64, 42, 30), n);  // wooden wall, vertical grain
  });
  double floorY = H * 0.66;
  // Shoji on the left, moonlight behind the paper.
  double sx0 = W * 0.04, sx1 = W * 0.46, sy0 = H * 0.2, sy1 = floorY;
  c.Paint(RectMask(c, sx0, sy0, sx1, sy1), [&](double x, double y) {
    double t = (y - sy0) / (sy1 - sy0);
    // The blend follows the height, plus up to 0.2 towards the right edge, so the paper is not
    // evenly shaded across. The factor reaches 1.2 in the lower right corner.
    return Mix(Rgb(150, 164, 196), Rgb(96, 104, 140), t + 0.2 * (x - sx0) / (sx1 - sx0));
  });
  Color frame = Rgb(34, 22, 16);
  // Five bars bound four columns and nine bars bound eight rows, hence the <= in both loops. The
  // panes come out nearly square, about 113 by 110 px.
  for (int i = 0; i <= 4; ++i) {
    double x = sx0 + (sx1 - sx0) * i / 4.0;
    c.Paint(RectMask(c, x - 5, sy0, x + 5, sy1), frame);
  }
  for (int j = 0; j <= 8; ++j) {
    double y = sy0 + (sy1 - sy0) * j / 8.0;
    c.Paint(RectMask(c, sx0, y - 4, sx1, y + 4), frame);
  }
  // A branch shadow on the paper.
  std::vector<Vec2> branch = Bezier({sx0, sy0 + 180}, {sx0 + 260, sy0 + 120}, {sx1 - 20, sy0 + 300}, 30);
  c.Paint(StrokeMask(c, branch, 10), WithAlpha(Rgb(40, 44, 70), 0.55));
  for (int i = 0; i < 14; ++i) {
    // The indices must stay within the points that the 30-step Bezier call above returns, so lower
    // the upper bound if that step count is reduced. Starting at 3 leaves the branch's first
    // points bare.
    Vec2 p = branch[static_cast<std::size_t>(random.Int(3, 28))];
    c.Paint(EllipseMask(c, {p.x + random.Range(-30, 30), p.y + random.Range(-30, 40)}, random.Range(10, 22), random.Range(5, 10), random.Range(0, 3)), WithAlpha(Rgb(40, 44, 70), 0.45));
  }
  // Lintel and tatami.
  c.Paint(RectMask(c, 0, H * 0.17, W, H * 0.2), Rgb(28, 18, 12));
  c.Paint(RectMask(c, 0, floorY, W, H), [&](double x, double y) {
    double n = grain.At(x / 3, y / 40);
    return Mix(Rgb(92, 80, 46), Rgb(110, 96, 56), n);
  });
  double vanishX = W * 0.55;
  // The seams are 60 px apart at the wall and 520 px apart at the bottom edge, as if they met
  // about 85 px above the floor line. The outer ones leave the picture at the sides.
  for (int i = -6; i <= 6; ++i) c.Paint(StrokeMask(c, {{vanishX + i * 60, floorY}, {vanishX + i * 520, H}}, 3), WithAlpha(Rgb(40, 30, 18), 0.6));
  // The gaps between the cross seams widen towards the viewer, and so do the seams themselves,
  // from about 6 px at t = 0.12 to 10.6 px at t = 0.7.
  for (double t : {0.12, 0.35, 0.7}) c.Paint(RectMask(c, 0, floorY + t * (H - floorY), W, floorY + t * (H - floorY) + 5 + t * 8), WithAlpha(Rgb(36, 26, 16), 0.7));
  // The altar cabinet on the right.
  c.Paint(RectMask(c, W * 0.66, H * 0.3, W * 0.98, floorY + 10), Rgb(20, 12, 10));
  c.Paint(RectMask(c, W * 0.7, H * 0.34, W * 0.94, H * 0.56), Rgb(34, 20, 14));
  for (int i = 0; i < 9; ++i) c.AddGlow({random.Range(W * 0.72, W * 0.92), random.Range(H * 0.36, H * 0.54)}, 3, Rgb(255, 210, 120), 0.6);
  // The paper lamp (andon) on the floor, the light of the room.
  Vec2 lamp{W * 0.56, floorY + 40};
  // The wide glow goes down before the lamp's paper and frame so that it lies behind them. The
  // smaller one after the frame brightens the lamp itself.
  c.AddGlow({lamp.x, lamp.y - 160}, 420, Rgb(255, 150, 70), 0.42);
  c.Paint(RectMask(c, lamp.x - 70, lamp.y - 300, lamp.x + 70, lamp.y - 40), [&](double, double y) {
    // The 260 is the paper's height, from 300 to 40 px above the lamp point, so t runs from 0 to
    // 1. The palest band lies at t = 0.55, and the blend rises to 0.88 at the top and 0.72 at the
    // bottom.
    double t = (y - (lamp.y - 300)) / 260;
    return Mix(Rgb(255, 236, 190), Rgb(255, 190, 110), std::abs(t - 0.55) * 1.6);
  });
  // The uneven offsets are left edges: with a width of 8 the posts cover -72 to -64 and 64 to 72,
  // symmetric about the lamp.
  for (double x : {lamp.x - 72, lamp.x + 64}) c.Paint(RectMask(c, x, lamp.y - 310, x + 8, lamp.y + 10), frame);
  c.Paint(RectMask(c, lamp.x - 80, lamp.y - 310, lamp.x + 80, lamp.y - 298), frame);
  c.Paint(RectMask(c, lamp.x - 80, lamp.y - 46, lamp.x + 80, lamp.y - 36), frame);
  c.AddGlow({lamp.x, lamp.y - 170}, 90, Rgb(255, 200, 120), 0.5);
  Vignette(c, 0.7);
}

void Festival(Canvas& c) {
  Random random("Festival");
  SkyGradient(c, {{0.0, Rgb(8, 8, 26)}, {0.4, Rgb(28, 22, 56)}, {0.6, Rgb(80, 46, 70)}, {0.72, Rgb(120, 64, 60)}, {1.0, Rgb(30, 18, 22)}});
  Stars(c, random, 200, H * 0.3, 0.6);
  Ridge(c, 41, H * 0.42, 90, 520, Rgb(30, 24, 50), Rgb(40, 28, 50));
  // Stalls on both sides with lit awnings.
  double ground = H * 0.68;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 4; ++i) {
      double scale = 1.0 - i * 0.2;
      double w = 280 * scale, h = 300 * scale;
      // Left stalls are placed by their left edge. The right side subtracts w to mirror them, so
      // stall 0 covers -40 to 240 on one side and 840 to 1120 on the other.
      double x = side == 0 ? -40 + i * 190 * scale : W + 40 - i * 190 * scale - w;
      double top = ground - h;
      Color awning = i % 2 ? Rgb(180, 50, 44) : Rgb(230, 200, 170);
      c.Paint(RectMask(c, x, top + h * 0.25, x + w, ground), Rgb(26, 16, 18));
      c.Paint(RectMask(c, x + 12, top + h * 0.42, x + w - 12, top + h * 0.75), Scale(Rgb(255, 170, 90), 0.8 - 0.1 * i));
      c.Paint(PolygonMask(c, {{x - 14, top + h * 0.25}, {x + w + 14, top + h * 0.25}, {x + w, top}, {x, top}}), [&](double px, double) {
        // Each stripe is a sixth of the stall's width. The awning also overhangs by 14 px; on the
        // left the negative quotient truncates to 0 and joins the first stripe. This holds while w
        // / 6 is at least 14, and the narrowest stall here gives about 18.7.
        int stripe = static_cast<int>((px - x) / (w / 6)) % 2;
        return stripe ? Scale(awning, 0.9) : Scale(Rgb(240, 236, 228), 0.85);
      });
      c.AddGlow({x + w * 0.5, top + h * 0.55}, w * 0.5, Rgb(255, 150, 80), 0.25);
    }
  for (int row = 0; row < 4; ++row) {
    double y = H * (0.2 + row * 0.07);
    // Lower rows get smaller, fewer and flatter: size falls 62, 51, 40, 29 and count 9, 8, 7, 6.
    // Only the first two sizes pass LanternString's threshold of 40.
    LanternString(c, {-30, y}, {W + 30, y - 20}, 40 - row * 6, 9 - row, 62 - row * 11, row % 2 ? kRedLantern : kWarmLantern, 0.8);
  }
  c.Paint(RectMask(c, 0, ground, W, H), Rgb(40, 26, 26));
  // The crowd, backs to us.
  for (int i = 0; i < 26; ++i) {
    // One depth value sets height, foot position and colour, which keeps the three consistent. At
    // 0.5 a figure is 340 px tall with its feet 250 px below the ground line; larger values are
    // darker.
    double depth = random.Uniform();
    double hgt = 160 + 360 * depth;
    double x = random.Range(-40, W + 40);
    double feet = ground + 40 + depth * 420;
    Figure(c, {x, feet}, hgt, Mix(Rgb(44, 28, 34), Rgb(12, 8, 12), depth), random);
  }
  Mist(c, 42, H * 0.6, 160, Rgb(255, 170, 130), 0.22, 360);
  Vignette(c, 0.5);
}

void Mansion(Canvas& c) {
  Random random("Mansion");
  SkyGradient(c, NightSky());
  Stars(c, random, 380, H * 0.45, 0.8);
  Moon(c, {W * 0.62, H * 0.22}, 110, Rgb(236, 230, 214), 1.0);
  Ridge(c, 51, H * 0.46, 90, 500, Rgb(30, 34, 64), Rgb(22, 24, 46));
  Color dark = Rgb(10, 10, 18);
  // Cedar draws from its own generator, so whatever it consumes does not disturb the positions and
  // heights taken from the other one.
  Random trees("MansionTrees");
  for (int i = 0; i < 6; ++i) Cedar(c, {random.Range(0, W), H * 0.6}, random.Range(380, 560), Rgb(16, 18, 32), trees);
  // Main house: a wide hip-and-gable roof over a long wall.
  double ground = H * 0.64;
  c.Paint(RectMask(c, W * 0.08, ground - 220, W * 0.92, ground), dark);
  c.Paint(PolygonMask(c, {{-W * 0.02, ground - 200}, {W * 1.02, ground - 200}, {W * 0.8, ground - 380}, {W * 0.2, ground - 380}}), dark);
  c.Paint(PolygonMask(c, {{W * 0.36, ground - 372}, {W * 0.64, ground - 372}, {W * 0.55, ground - 470}, {W * 0.45, ground - 470}}), dark);
  for (int i = 0; i < 3; ++i) {
    double x = W * (0.2 + i * 0.24);
    // The middle window is the bright one: its colour is scaled by 0.85 against 0.46 for its
    // neighbours, and its glow is 0.2 against 0.07.
    double lit = i == 1 ? 1.0 : 0.35;
    c.Paint(RectMask(c, x, ground - 170, x + W * 0.12, ground - 70), Scale(Rgb(255, 170, 90), 0.25 + 0.6 * lit));
    for (int k = 1; k < 3; ++k) c.Paint(RectMask(c, x + W * 0.04 * k - 2, ground - 170, x + W * 0.04 * k + 2, ground - 70), dark);
    c.AddGlow({x + W * 0.06, ground - 120}, 90, Rgb(255, 150, 80), 0.2 * lit);
  }
  // The gate in front: two posts and a small roof.
  double gateY = H * 0.76;
  c.Paint(RectMask(c, 0, ground, W, H), Rgb(16, 16, 26));
  c.Paint(RectMask(c, 0, gateY - 150, W * 0.34, gateY), Rgb(20, 20, 30));
  c.Paint(RectMask(c, W * 0.66, gateY - 150, W, gateY), Rgb(20, 20, 30));
  // Painted after the two wall pieces so that the posts cover the walls' inner ends at 0.34 W and
  // 0.66 W.
  for (double x : {W * 0.33, W * 0.64}) c.Paint(RectMask(c, x, gateY - 330, x + 30, gateY + 10), dark);
  c.Paint(PolygonMask(c, {{W * 0.26, gateY - 320}, {W * 0.74, gateY - 320}, {W * 0.68, gateY - 390}, {W * 0.32, gateY - 390}}), dark);
  PaperLantern(c, {W * 0.3, gateY - 220}, 80, kWarmLantern, 0.8, true);
  PaperLantern(c, {W * 0.7, gateY - 220}, 80, kWarmLantern, 0.8, true);
  Mist(c, 52, H * 0.7, 150, Rgb(120, 126, 170), 0.5, 340);
  Vignette(c, 0.5);
}

void ShrineGrounds(Canvas& c) {
  Random random("ShrineGrounds");
  SkyGradient(c, NightSky());
  Stars(c, random, 300, H * 0.4, 0.8);
  Moon(c, {W * 0.8, H * 0.12}, 44, Rgb(240, 236, 220), 0.9);
  Random trees("ShrineTrees");
  for (int i = 0; i < 10; ++i) {
    // Five trees go to each side, which leaves the positions between 0.3 W and 0.7 W free for the
    // hall.
    double x = i < 5 ? random.Range(-60, W * 0.3) : random.Range(W * 0.7, W + 60);
    Cedar(c, {x, H * 0.62}, random.Range(600, 900), Rgb(12, 16, 26), trees);
  }
  double ground = H * 0.62;
  Color hall = Rgb(14, 14, 24);
  c.Paint(RectMask(c, W * 0.3, ground - 200, W * 0.7, ground), hall);
  // The control points lie below the straight line from eave to ridge, which gives the roof its
  // hollow sweep. Both halves meet at the ridge point, and the eaves end 10 px below the top of
  // the wall, so no sky shows between.
  std::vector<Vec2> roof = Bezier({W * 0.18, ground - 190}, {W * 0.4, ground - 230}, {W * 0.5, ground - 380}, 20);
  auto right = Bezier({W * 0.5, ground - 380}, {W * 0.6, ground - 230}, {W * 0.82, ground - 190}, 20);
  roof.insert(roof.end(), right.begin(), right.end());
  c.Paint(PolygonMask(c, roof), hall);
  c.Paint(RectMask(c, W * 0.44, ground - 160, W * 0.56, ground - 30), Scale(Rgb(255, 170, 90), 0.5));
  c.AddGlow({W * 0.5, ground - 90}, 100, Rgb(255, 150, 80), 0.25);
  c.Paint(RectMask(c, 0, ground, W, H), Rgb(40, 40, 52));
  c.Paint(PolygonMask(c, {{W * 0.45, ground}, {W * 0.55, ground}, {W * 0.8, H}, {W * 0.2, H}}), Rgb(58, 56, 68));
  Mist(c, 61, H * 0.6, 120, Rgb(150, 156, 196), 0.45, 360);
  // The gate stands between two mists: the one before it softens the hall and trees, and the one
  // after the stone lanterns drifts over the gate too.
  Torii(c, {W * 0.5, H * 0.74}, 760, 820, Rgb(150, 34, 30));
  StoneLantern(c, {W * 0.12, H * 0.8}, 330, Rgb(30, 30, 38), 0.9);
  StoneLantern(c, {W * 0.88, H * 0.8}, 330, Rgb(30, 30, 38), 0.9);
  Mist(c, 62, H * 0.8, 160, Rgb(120, 124, 160), 0.35, 280);
  Vignette(c, 0.5);
}

void ShrineSteps(Canvas& c) {
  Random random("ShrineSteps");
  SkyGradient(c, {{0.0, Rgb(10, 12, 30)}, {0.3, Rgb(40, 48, 84)}, {0.5, Rgb(110, 116, 150)}, {1.0, Rgb(30, 30, 44)}});
  Moon(c, {W * 0.5, H * 0.14}, 70, Rgb(240, 234, 220), 1.2);
  Random trees("StepTrees");
  for (int i = 0; i < 12; ++i) {
    double x = i % 2 ? random.Range(-80, W * 0.22) : random.Range(W * 0.78, W + 80);
    // Depth moves the foot of the tree down, makes it taller and darkens it, so a tree at 1 reads
    // as near and one at 0 fades into the haze.
    double depth = random.Uniform();
    Cedar(c, {x, H * (0.5 + 0.3 * depth)}, 600 + 600 * depth, Mix(Rgb(60, 64, 92), Rgb(10, 12, 22), depth), trees);
  }
  // Steps rising to a shrine gate lost in the mist.
  double top = H * 0.38, bottom = H;
  for (int i = 0; i < 34; ++i) {
    // Each step ends at the t where the next begins, so the trapezoids join without gaps. The
    // exponent makes the first about 2 px high and the last about 62 px, ending exactly at the
    // bottom edge.
    double t0 = std::pow(i / 34.0, 1.8), t1 = std::pow((i + 1) / 34.0, 1.8);
    double y0 = top + (bottom - top) * t0, y1 = top + (bottom - top) * t1;
    double half0 = 60 + 520 * t0, half1 = 60 + 520 * t1;
    Color stone = Mix(Rgb(96, 98, 120), Rgb(50, 50, 62), t0);
    c.Paint(PolygonMask(c, {{W / 2 - half0, y0}, {W / 2 + half0, y0}, {W / 2 + half1, y1}, {W / 2 - half1, y1}}), stone);
    c.Paint(RectMask(c, W / 2 - half0, y0, W / 2 + half0, y0 + 1.5 + 5 * t0), Scale(stone, 0.55));
  }
  // A row of gates up the steps, pillars straddling them; nearer gates are
  // darker, farther ones are washed out by the mist between them.
  for (int i = 0; i < 4; ++i) {
    // The exponent 1.8 and the width formula 60 + 520 * p are those of the steps, which keeps the
    // gates in the same perspective. p runs through about 0.02, 0.10, 0.23 and 0.40, so only the
    // nearer two gates pass p > 0.2.
    double t = 0.12 + i * 0.16;
    double p = std::pow(t, 1.8);
    double y = top + (bottom - top) * p;
    double half = 60 + 520 * p;
    double width = half * 2.5 + 40, height = width * 1.1;
    Torii(c, {W / 2, y}, width, height, Mix(Rgb(150, 96, 104), Rgb(120, 22, 22), i / 3.0));
    PaperLantern(c, {W / 2 - width * 0.52, y - height * 0.35}, 20 + 50 * p * 3, kWarmLantern, 0.6, p > 0.2);
    PaperLantern(c, {W / 2 + width * 0.52, y - height * 0.35}, 20 + 50 * p * 3, kWarmLantern, 0.6, p > 0.2);
    // The loop goes from far to near and lays a mist after each gate. The farthest gate thus lies
    // under four of these veils and the nearest under one, before the shared mist that follows.
    Mist(c, 70 + i, y - height * 0.2, 140, Rgb(170, 176, 206), 0.28, 320);
  }
  Mist(c, 75, H * 0.4, 200, Rgb(190, 196, 220), 0.65, 420);
  Vignette(c, 0.45);
}

void River(Canvas& c) {
  Random random("River");
  SkyGradient(c, NightSky());
  Stars(c, random, 360, H * 0.4, 0.85);
  Moon(c, {W * 0.3, H * 0.14}, 46, Rgb(240, 232, 214), 0.9);
  Ridge(c, 81, H * 0.4, 110, 480, Rgb(34, 40, 72), Rgb(24, 28, 52));
  double bank = H * 0.47;
  Random trees("RiverTrees");
  for (int i = 0; i < 14; ++i) Cedar(c, {random.Range(0, W), bank + 6}, random.Range(90, 180), Rgb(14, 16, 30), trees);
  c.Paint(RectMask(c, 0, bank, W, H), [&](double, double y) {
    return Mix(Rgb(30, 36, 66), Rgb(8, 10, 24), (y - bank) / (H - bank));
  });
  // The moon's road on the water.
  WaterShimmer(c, random, W * 0.3, bank + 6, 90, H * 0.35, Rgb(220, 220, 230));
  // Floating lanterns drifting downstream, nearer ones larger.
  for (int i = 0; i < 22; ++i) {
    // An exponent below 1 pushes the values up, so a draw of 0.5 becomes about 0.57 and somewhat
    // more lanterns float close to the viewer.
    double depth = std::pow(random.Uniform(), 0.8);
    double y = bank + 20 + depth * (H * 0.5);
    double x = random.Range(-20, W + 20);
    double size = 14 + depth * 90;
    // The reflection is painted first so that the lantern's body covers its upper end.
    WaterShimmer(c, random, x, y + size * 0.5, size * 0.9, size * 2.8, Rgb(255, 160, 80));
    c.AddGlow({x, y}, size * 1.3, kWarmLantern, 0.45);
    c.Paint(RectMask(c, x - size * 0.5, y - size * 0.8, x + size * 0.5, y), [&](double, double py) {
      return Mix(Rgb(255, 230, 180), Rgb(255, 150, 70), (py - (y - size * 0.8)) / (size * 0.8));
    });
    c.Paint(RectMask(c, x - size * 0.6, y - size * 0.05, x + size * 0.6, y + size * 0.12), Rgb(40, 24, 16));
  }
  // Near bank with grass.
  c.Paint(BelowCurveMask(c, [](double x) { return H * 0.86 + 40 * std::sin(x / 170.0) + 20 * std::sin(x / 53.0); }), Rgb(8, 10, 14));
  for (int i = 0; i < 90; ++i) {
    double x = random.Range(0, W);
    // The blades follow the bank's main wave but root 18 to 58 px below its edge, the spread
    // coming from the bank's smaller wave. Their feet are therefore buried in the bank, which has
    // the same colour.
    double baseY = H * 0.88 + 40 * std::sin(x / 170.0);
    c.Paint(StrokeMask(c, Bezier({x, baseY}, {x + random.Range(-20, 20), baseY - 60}, {x + random.Range(-50, 50), baseY - random.Range(80, 200)}, 8), 3), Rgb(8, 10, 14));
  }
  Mist(c, 82, H * 0.5, 80, Rgb(150, 150, 190), 0.4, 360);
  Vignette(c, 0.5);
}

void Study(Canvas& c) {
  Random random("Study");
  Noise grain(91);
  c.Fill([&](double x, double y) { return Mix(Rgb(30, 24, 26), Rgb(44, 34, 32), grain.Fractal(x / 8, y / 200, 3)); });
  double floorY = H * 0.7;
  // Bookshelves with rows of bound books.
  for (int shelf = 0; shelf < 5; ++shelf) {
    // Shelves are 150 px apart and each board's top lies at y + 120. The tallest book is 118 px,
    // which leaves 18 px below the board above; raise the height range only together with the
    // spacing.
    double y = H * 0.18 + shelf * 150;
    c.Paint(RectMask(c, W * 0.05, y + 120, W * 0.95, y + 134), Rgb(22, 14, 12));
    double x = W * 0.06;
    while (x < W * 0.94) {
      double w = random.Range(22, 60), h = random.Range(70, 118);
      Color spine = Mix(Rgb(70, 40, 34), Rgb(110, 86, 60), random.Uniform());
      if (random.Chance(0.15)) spine = Rgb(60, 60, 78);
      c.Paint(RectMask(c, x, y + 120 - h, x + w - 3, y + 120), Scale(spine, 0.7));
      // w is at least 22, so the loop always ends. The book is painted 3 px narrower than this
      // advance, and now and then a wider gap breaks the row.
      x += w + (random.Chance(0.08) ? random.Range(20, 80) : 0);
    }
  }
  c.Paint(RectMask(c, 0, floorY, W, H), Rgb(52, 36, 28));
  // The gaps between the lines grow by 24 px each time: the offsets are 0, 72, 168, 288, 432 and
  // so on.
  for (int i = 0; i < 10; ++i) c.Paint(RectMask(c, 0, floorY + i * 60 * (1 + i * 0.2), W, floorY + i * 60 * (1 + i * 0.2) + 3), Rgb(36, 24, 18));
  // Desk, an open book, the lamp.
  c.Paint(RectMask(c, W * 0.15, floorY - 40, W * 0.85, floorY + 10), Rgb(24, 14, 10));
  c.Paint(RectMask(c, W * 0.2, floorY + 10, W * 0.24, floorY + 200), Rgb(20, 12, 8));
  c.Paint(RectMask(c, W * 0.76, floorY + 10, W * 0.8, floorY + 200), Rgb(20, 12, 8));
  c.Paint(PolygonMask(c, {{W * 0.36, floorY - 44}, {W * 0.5, floorY - 60}, {W * 0.64, floorY - 44}, {W * 0.62, floorY - 36}, {W * 0.38, floorY - 36}}), Rgb(210, 196, 160));
  Vec2 lamp{W * 0.72, floorY - 130};
  c.AddGlow(lamp, 360, Rgb(255, 160, 80), 0.4);
  c.Paint(EllipseMask(c, lamp, 42, 58), Rgb(255, 214, 150));
  c.Paint(RectMask(c, lamp.x - 34, lamp.y + 50, lamp.x + 34, floorY - 40), Rgb(60, 40, 20));
  c.AddGlow(lamp, 60, Rgb(255, 230, 180), 0.6);
  for (int i = 0; i < 120; ++i) {  // dust in the lamplight
    // The dust is scattered by angle and distance in a slightly flattened disc around the lamp.
    // The distance must stay below the 400 used in the fade, which here runs from 0.225 at 40 px
    // to about 0.013 at 380 px.
    double a = random.Range(0, 2 * M_PI), r = random.Range(40, 380);
    c.AddGlow({lamp.x + std::cos(a) * r, lamp.y + std::sin(a) * r * 0.8}, 1.2, Rgb(255, 220, 170), 0.25 * (1 - r / 400));
  }
  Vignette(c, 0.75);
}

void Storehouse(Canvas& c) {
  Random random("Storehouse");
  Noise grain(101);
  c.Fill([&](double x, double y) {
    double plank = std::fmod(x, 90.0);
    double seam = plank < 4 ? 0.4 : 1.0;
    // Adding 13 per plank moves each 90 px plank to another part of the noise, so the grain breaks
    // at the seams instead of running across them.
    double n = grain.Fractal(x / 5 + std::floor(x / 90) * 13, y / 300, 3);
    return Scale(Mix(Rgb(24, 20, 20), Rgb(40, 34, 30), n), seam);
  });
  double floorY = H * 0.72;
  c.Paint(RectMask(c, 0, floorY, W, H), [&](double x, double y) { return Mix(Rgb(34, 28, 22), Rgb(20, 16, 14), grain.At(x / 40, y / 8) * 0.6 + (y - floorY) / (H - floorY) * 0.4); });
  // Moonlight through the slats of a high window, falling to the floor.
  for (int i = 0; i < 5; ++i) {
    // The 36 px step equals that of the slats painted below, and each beam starts 21.6 px after a
    // slat's left edge, past its 14 px width. Change both loops together, or beams will come out
    // of the slats.
    double x0 = W * 0.62 + i * 36, y0 = H * 0.16;
    double x1 = W * 0.18 + i * 70, y1 = floorY + 160;
    auto beam = PolygonMask(c, {{x0, y0}, {x0 + 20, y0}, {x1 + 60, y1}, {x1, y1}});
    // The beam weakens on its way down, from 0.24 at the window to 0.14 at the floor.
    c.Paint(Modulate(beam, [&](double, double y) { return 0.14 + 0.1 * (1 - (y - y0) / (y1 - y0)); }), Rgb(170, 190, 240));
    c.AddGlow({x1 + 30, y1 - 10}, 60, Rgb(120, 140, 200), 0.12, 0.3);
  }
  c.Paint(RectMask(c, W * 0.6, H * 0.14, W * 0.82, H * 0.18), Rgb(180, 196, 236));
  for (int i = 0; i < 6; ++i) c.Paint(RectMask(c, W * 0.6 + i * 36, H * 0.14, W * 0.6 + i * 36 + 14, H * 0.18), Rgb(20, 16, 16));
  // Crates, a bale of straw and a shelf with a covered lantern.
  c.Paint(RectMask(c, W * 0.05, floorY - 220, W * 0.35, floorY + 30), Rgb(18, 14, 12));
  c.Paint(RectMask(c, W * 0.1, floorY - 380, W * 0.3, floorY - 220), Rgb(22, 18, 14));
  c.Paint(EllipseMask(c, {W * 0.78, floorY + 20}, 200, 90), Rgb(70, 58, 30));
  for (int i = 0; i < 60; ++i) {
    double x = W * 0.78 + random.Range(-190, 190);
    c.Paint(StrokeMask(c, {{x, floorY + random.Range(-40, 60)}, {x + random.Range(-30, 30), floorY + random.Range(-80, 0)}}, 2), Rgb(120, 100, 50));
  }
  c.Paint(RectMask(c, W * 0.55, H * 0.4, W * 0.95, H * 0.415), Rgb(16, 12, 10));
  // The glow goes under the ellipse, whose colour is partly transparent, so the light shows
  // through the cover.
  c.AddGlow({W * 0.72, H * 0.37}, 50, Rgb(255, 170, 90), 0.45);
  c.Paint(EllipseMask(c, {W * 0.72, H * 0.37}, 34, 48), WithAlpha(Rgb(230, 210, 180), 0.55));
  for (int i = 0; i < 160; ++i)
    c.AddGlow({random.Range(W * 0.2, W * 0.8), random.Range(H * 0.2, floorY)}, 1.0, Rgb(200, 210, 255), random.Range(0.05, 0.3));
  Vignette(c, 0.8);
}

// A wall of vertical wood grain with a dark lintel across it.
void WoodWall(Canvas& c, Noise& grain, Color dark, Color light, Vec2 grainSize, double lintelTop, double lintelBottom,
              Color lintel) {
  c.Fill([&](double x, double y) { return Mix(dark, light, grain.Fractal(x / grainSize.x, y / grainSize.y, 3)); });
  c.Paint(RectMask(c, 0, lintelTop, W, lintelBottom), lintel);
}

// The 霧谷 house's storehouse: thick plastered walls, a barred window high
// up, chests along the wall, one opened.
void Kura(Canvas& c) {
  Random random("Kura");
  Noise grain(111);
  c.Fill([&](double x, double y) { return Mix(Rgb(52, 48, 44), Rgb(70, 64, 58), grain.Fractal(x / 60, y / 60, 4)); });
  double floorY = H * 0.7;
  // Beams of the upper floor and the posts.
  c.Paint(RectMask(c, 0, H * 0.08, W, H * 0.12), Rgb(26, 18, 14));
  for (double x : {W * 0.08, W * 0.92}) c.Paint(RectMask(c, x - 22, H * 0.08, x + 22, floorY), Rgb(30, 20, 14));
  // A small barred window with moonlight.
  double wx0 = W * 0.38, wx1 = W * 0.62, wy0 = H * 0.2, wy1 = H * 0.3;
  c.Paint(RectMask(c, wx0, wy0, wx1, wy1), Rgb(150, 166, 210));
  for (int i = 1; i < 6; ++i) c.Paint(RectMask(c, wx0 + (wx1 - wx0) * i / 6 - 7, wy0, wx0 + (wx1 - wx0) * i / 6 + 7, wy1), Rgb(24, 18, 16));
  auto beam = PolygonMask(c, {{wx0, wy1}, {wx1, wy1}, {W * 0.78, floorY + 200}, {W * 0.22, floorY + 200}});
  c.Paint(Modulate(beam, [&](double, double y) { return 0.16 * (1 - (y - wy1) / (floorY + 200 - wy1)) + 0.04; }), Rgb(170, 190, 240));
  // Plank floor.
  c.Paint(RectMask(c, 0, floorY, W, H), [&](double x, double y) { return Mix(Rgb(40, 30, 22), Rgb(22, 16, 12), grain.At(x / 30, y / 6) * 0.5 + (y - floorY) / (H - floorY) * 0.5); });
  for (int i = 1; i < 9; ++i) c.Paint(StrokeMask(c, {{W * 0.5 + (i - 4.5) * 60, floorY}, {W * 0.5 + (i - 4.5) * 420, H}}, 3), WithAlpha(Rgb(14, 10, 8), 0.7));
  // Chests (長持) along the walls; the near one open, a paper glow inside.
  auto chest = [&](double x0, double x1, double top, double bottom, bool open) {
    c.Paint(RectMask(c, x0, top, x1, bottom), Rgb(58, 30, 20));
    c.Paint(RectMask(c, x0, top, x1, top + 14), Rgb(30, 16, 10));
    for (double x : {x0 + 20, x1 - 40}) c.Paint(RectMask(c, x, top + 30, x + 20, top + 60), Rgb(150, 120, 60));
    if (open) {
      c.Paint(PolygonMask(c, {{x0, top}, {x1, top}, {x1 - 30, top - 120}, {x0 + 30, top - 120}}), Rgb(44, 24, 16));
      c.AddGlow({(x0 + x1) / 2, top + 10}, 160, Rgb(255, 190, 120), 0.3);
    }
  };
  chest(W * 0.04, W * 0.4, floorY - 150, floorY + 40, false);
  chest(W * 0.6, W * 0.96, floorY - 120, floorY + 60, false);
  chest(W * 0.28, W * 0.72, floorY + 180, floorY + 420, true);
  for (int i = 0; i < 140; ++i)
    c.AddGlow({random.Range(W * 0.25, W * 0.75), random.Range(H * 0.3, floorY + 150)}, 1.0, Rgb(210, 220, 255), random.Range(0.05, 0.3));
  Vignette(c, 0.8);
}

// The 霧谷 house's altar room: tatami, a large black-and-gold altar, one
// white unpainted memorial tablet, candlelight.
void AltarRoom(Canvas& c) {
  Random random("AltarRoom");
  Noise grain(121);
  WoodWall(c, grain, Rgb(40, 28, 22), Rgb(56, 40, 30), {6, 240}, H * 0.14, H * 0.17, Rgb(24, 16, 12));
  double floorY = H * 0.66;
  // The altar cabinet, doors open.
  double ax0 = W * 0.24, ax1 = W * 0.76, ay0 = H * 0.2;
  c.Paint(RectMask(c, ax0 - 40, ay0 - 20, ax1 + 40, floorY + 10), Rgb(14, 10, 10));
  c.Paint(RectMask(c, ax0, ay0, ax1, floorY - 60), Rgb(36, 24, 14));
  for (double x : {ax0 - 40, ax1 - 10}) c.Paint(RectMask(c, x, ay0 - 20, x + 50, floorY - 60), Rgb(20, 14, 12));
  c.Paint(RectMask(c, ax0, ay0, ax1, ay0 + 16), Rgb(170, 130, 60));
  // Steps of the altar with small tablets, and the white one in the middle.
  for (int step = 0; step < 3; ++step) {
    double y = H * 0.34 + step * 120;
    c.Paint(RectMask(c, ax0 + 20, y, ax1 - 20, y + 14), Rgb(150, 112, 50));
    for (int k = 0; k < 4 - step; ++k) {
      double x = ax0 + 60 + k * ((ax1 - ax0 - 120) / std::max(1, 3 - step)) + step * 20;
      c.Paint(RectMask(c, x, y - 70, x + 26, y), Rgb(22, 16, 12));
      c.Paint(RectMask(c, x + 4, y - 66, x + 22, y - 6), Rgb(40, 30, 20));
    }
  }
  Vec2 tablet{W * 0.5, H * 0.5};
  c.AddGlow(tablet, 120, Rgb(255, 236, 200), 0.25);
  c.Paint(RectMask(c, tablet.x - 26, tablet.y - 130, tablet.x + 26, tablet.y), Rgb(226, 214, 190));
  c.Paint(RectMask(c, tablet.x - 40, tablet.y, tablet.x + 40, tablet.y + 22), Rgb(200, 186, 160));
  // Two candles.
  for (double x : {ax0 + 60, ax1 - 60}) {
    Vec2 flame{x, floorY - 150};
    c.Paint(RectMask(c, x - 8, flame.y + 10, x + 8, floorY - 70), Rgb(220, 200, 170));
    c.AddGlow(flame, 260, Rgb(255, 160, 80), 0.32);
    c.Paint(EllipseMask(c, flame, 6, 16), Rgb(255, 230, 170));
  }
  // Tatami.
  c.Paint(RectMask(c, 0, floorY, W, H), [&](double x, double y) { return Mix(Rgb(86, 74, 42), Rgb(104, 90, 52), grain.At(x / 3, y / 40)); });
  for (int i = -6; i <= 6; ++i) c.Paint(StrokeMask(c, {{W * 0.5 + i * 60, floorY}, {W * 0.5 + i * 520, H}}, 3), WithAlpha(Rgb(40, 30, 18), 0.6));
  for (double t : {0.15, 0.45}) c.Paint(RectMask(c, 0, floorY + t * (H - floorY), W, floorY + t * (H - floorY) + 6 + t * 8), WithAlpha(Rgb(36, 26, 16), 0.7));
  for (int i = 0; i < 40; ++i) c.AddGlow({random.Range(ax0, ax1), random.Range(H * 0.3, floorY)}, 1.2, Rgb(255, 220, 160), random.Range(0.05, 0.25));
  Vignette(c, 0.7);
}

// The 霧谷 house's kitchen: an earthen floor, a clay stove with its fire in,
// a kettle steaming, shelves of bowls.
void Kitchen(Canvas& c) {
  Random random("Kitchen");
  Noise grain(131);
  WoodWall(c, grain, Rgb(36, 28, 24), Rgb(52, 40, 32), {8, 200}, H * 0.1, H * 0.13, Rgb(22, 14, 10));
  double floorY = H * 0.68;
  // Shelves with bowls.
  for (int shelf = 0; shelf < 2; ++shelf) {
    double y = H * 0.24 + shelf * 130;
    c.Paint(RectMask(c, W * 0.06, y, W * 0.46, y + 12), Rgb(24, 16, 12));
    for (int k = 0; k < 5; ++k) c.Paint(EllipseMask(c, {W * 0.1 + k * 80, y - 22}, 30, 22), Mix(Rgb(150, 140, 120), Rgb(90, 70, 60), random.Uniform()));
  }
  // Earthen floor.
  c.Paint(RectMask(c, 0, floorY, W, H), [&](double x, double y) { return Mix(Rgb(48, 38, 30), Rgb(26, 20, 16), grain.Fractal(x / 90, y / 90, 3) * 0.5 + (y - floorY) / (H - floorY) * 0.5); });
  // The clay stove (かまど) with two fire mouths.
  double kx0 = W * 0.5, kx1 = W * 0.96, ky0 = floorY - 240;
  c.Paint(RectMask(c, kx0, ky0, kx1, floorY + 40), Rgb(96, 70, 52));
  c.Paint(RectMask(c, kx0, ky0, kx1, ky0 + 20), Rgb(70, 50, 36));
  for (double x : {kx0 + 110, kx1 - 110}) {
    Vec2 mouth{x, floorY - 50};
    c.Paint(EllipseMask(c, mouth, 56, 46), Rgb(20, 10, 6));
    c.AddGlow(mouth, 110, Rgb(255, 120, 40), 0.22);
    c.Paint(EllipseMask(c, {mouth.x, mouth.y + 14}, 34, 18), Rgb(255, 170, 70));
  }
  // The iron kettle and its steam.
  Vec2 kettle{kx0 + 110, ky0 - 50};
  c.Paint(EllipseMask(c, kettle, 80, 56), Rgb(24, 22, 22));
  c.Paint(StrokeMask(c, Bezier({kettle.x - 60, kettle.y - 30}, {kettle.x, kettle.y - 120}, {kettle.x + 60, kettle.y - 30}, 20), 6), Rgb(30, 28, 28));
  for (int i = 0; i < 40; ++i) {
    double t = i / 40.0;
    c.AddGlow({kettle.x + std::sin(t * 9) * 40 * t, kettle.y - 70 - t * 420}, 30 + t * 50, Rgb(200, 196, 190), 0.12 * (1 - t));
  }
  Vignette(c, 0.75);
}

void MistForest(Canvas& c) {
  Random random("MistForest");
  SkyGradient(c, {{0.0, Rgb(40, 46, 70)}, {0.5, Rgb(120, 128, 150)}, {1.0, Rgb(46, 50, 64)}});
  Random trees("ForestTrees");
  // Trunks at five depths, each layer veiled by mist.
  for (int layer = 0; layer < 5; ++layer) {
    double depth = layer / 4.0;
    Color trunk = Mix(Rgb(110, 116, 138), Rgb(12, 14, 20), depth);
    int count = 6 + layer * 2;
    for (int i = 0; i < count; ++i) {
      double x = random.Range(-40, W + 40);
      // The squared depth keeps distant trunks thin: the first layer is 14 px wide throughout, the
      // last between 98 and 170 px. The lean below moves only the top, so the foot stays at x.
      double w = 14 + depth * depth * 120 * random.Range(0.7, 1.3);
      double lean = random.Range(-20, 20);
      c.Paint(PolygonMask(c, {{x - w * 0.4 + lean, -10}, {x + w * 0.4 + lean, -10}, {x + w * 0.55, H}, {x - w * 0.55, H}}), trunk);
    }
    // Laid after every layer, so the farthest trunks end up under five veils and the nearest under
    // one. The veil weakens from 0.45 to 0.25 as it comes closer.
    Mist(c, 110 + layer, H * (0.45 + 0.08 * layer), 380, Rgb(170, 178, 196), 0.45 - 0.05 * layer, 380);
  }
  // The path and the pale lights that lead off it.
  c.Paint(PolygonMask(c, {{W * 0.48, H * 0.62}, {W * 0.52, H * 0.62}, {W * 0.9, H}, {W * 0.1, H}}), WithAlpha(Rgb(60, 60, 70), 0.6));
  for (int i = 0; i < 6; ++i) {
    // Braces fix the order of the two draws, x before y. A call with parentheses would leave that
    // order to the compiler.
    Vec2 p{random.Range(W * 0.15, W * 0.85), random.Range(H * 0.35, H * 0.62)};
    c.AddGlow(p, random.Range(8, 18), Rgb(170, 220, 255), 0.9);
  }
  Mist(c, 120, H * 0.8, 300, Rgb(150, 156, 176), 0.4, 300);
  Vignette(c, 0.55);
}

// The seed name reaches only the stars. Hills, mist and houses use fixed seeds, so the Dawn
// background and the ending picture share one landscape.
void Dawn(Canvas& c, const char* seedName) {
  Random random(seedName);
  SkyGradient(c, {{0.0, Rgb(54, 62, 112)}, {0.25, Rgb(120, 112, 160)}, {0.42, Rgb(236, 170, 150)}, {0.5, Rgb(255, 214, 160)}, {0.56, Rgb(255, 232, 190)}, {1.0, Rgb(60, 50, 64)}});
  Stars(c, random, 60, H * 0.15, 0.4);
  c.AddGlow({W * 0.6, H * 0.54}, 160, Rgb(255, 220, 150), 0.8);
  c.AddGlow({W * 0.6, H * 0.54}, 520, Rgb(255, 170, 110), 0.25, 0.5);
  Ridge(c, 131, H * 0.53, 120, 520, Rgb(150, 110, 140), Rgb(130, 100, 130));
  Mist(c, 132, H * 0.57, 90, Rgb(255, 220, 200), 0.6, 420);
  Ridge(c, 133, H * 0.6, 90, 380, Rgb(90, 70, 96), Rgb(70, 56, 80));
  Mist(c, 134, H * 0.64, 110, Rgb(240, 200, 200), 0.5, 300);
  Random houses("DawnHouses");
  double ground = H * 0.7;
  for (int i = 0; i < 9; ++i) {
    double w = houses.Range(140, 240);
    // Houses stand 125 px apart and are at least 140 px wide, so they overlap into an unbroken
    // row. The ninth starts at 960 and reaches past the right edge.
    House(c, i * 125 - 40, ground + houses.Range(0, 30), w, w * 0.8, Rgb(46, 36, 52), 0.0);
  }
  c.Paint(RectMask(c, 0, ground + 20, W, H), Rgb(40, 32, 44));
  Mist(c, 135, H * 0.74, 150, Rgb(220, 180, 190), 0.35, 320);
  Vignette(c, 0.35);
}

void Black(Canvas& c) { c.Fill([](double, double) { return Rgb(0, 0, 0); }); }

void TitleArt(Canvas& c) {
  Random random("TitleArt");
  SkyGradient(c, {{0.0, Rgb(4, 6, 20)}, {0.35, Rgb(18, 24, 58)}, {0.6, Rgb(60, 58, 100)}, {0.72, Rgb(90, 76, 110)}, {1.0, Rgb(12, 12, 24)}});
  Stars(c, random, 520, H * 0.6, 1.0);
  Moon(c, {W * 0.5, H * 0.25}, 150, Rgb(244, 236, 216), 1.4);
  Ridge(c, 141, H * 0.56, 140, 620, Rgb(32, 36, 70), Rgb(26, 28, 56));
  Mist(c, 142, H * 0.6, 120, Rgb(170, 170, 210), 0.6, 420);
  double water = H * 0.66;
  c.Paint(RectMask(c, 0, water, W, H), [&](double, double y) { return Mix(Rgb(30, 32, 62), Rgb(6, 6, 16), (y - water) / (H - water)); });
  WaterShimmer(c, random, W * 0.5, water + 4, 180, H * 0.3, Rgb(230, 226, 220));
  Torii(c, {W * 0.5, water + 60}, 640, 700, Rgb(26, 16, 22));
  // Lanterns adrift in the mist, rising towards the moon.
  for (int i = 0; i < 30; ++i) {
    double depth = random.Uniform();
    double x = random.Range(0, W), y = random.Range(H * 0.3, H * 0.9);
    // Squaring the depth favours small lanterns: a draw of 0.5 gives size 36 in a range of 16 to
    // 96. Every third one is red.
    double size = 16 + depth * depth * 80;
    PaperLantern(c, {x, y}, size, i % 3 == 0 ? kRedLantern : kWarmLantern, 0.7, size > 50);
  }
  Mist(c, 143, H * 0.78, 220, Rgb(150, 150, 200), 0.45, 340);
  Vignette(c, 0.55);
}

void EndingArt(Canvas& c) {
  // Dawn has already applied its vignette, so the lanterns added afterwards keep their full
  // brightness at the edges.
  Dawn(c, "Ending");
  Random random("EndingLanterns");
  for (int i = 0; i < 12; ++i) {
    double y = random.Range(H * 0.2, H * 0.5);
    PaperLantern(c, {random.Range(60, W - 60), y}, 20 + 30 * (y / H), kWarmLantern, 0.4, false);
  }
  PaperLantern(c, {W * 0.5, H * 0.8}, 200, kWarmLantern, 0.8, true);
}

// The endings' stills: one picture per ending, shown as the closing lines
// end and kept in the extras screen. Each is a scene of the story seen
// closer, its subject in the upper two thirds like the backgrounds'.

// 朧灯綺譚: next summer, the 朧灯 alight in the grandmother's room, its
// flame gone a little blue.
void EndingOborobi(Canvas& c) {
  LampRoom(c);
  Tint(c, Rgb(40, 30, 60), 0.35);
  Vec2 lamp{W * 0.58, H * 0.46};
  c.AddGlow(lamp, 520, Rgb(255, 170, 100), 0.35, 0.8);
  // The lantern's frame and paper, a tall andon-like shape.
  Color wood = Rgb(40, 22, 14);
  c.Paint(RectMask(c, lamp.x - 150, lamp.y - 260, lamp.x + 150, lamp.y + 200), [&](double x, double y) {
    double t = (y - (lamp.y - 260)) / 460.0, u = std::abs(x - lamp.x) / 150.0;
    return Mix(Rgb(255, 236, 190), Rgb(230, 140, 70), 0.4 * t + 0.5 * u * u);
  });
  for (double dx : {-150.0, -50.0, 50.0, 150.0}) c.Paint(RectMask(c, lamp.x + dx - 7, lamp.y - 270, lamp.x + dx + 7, lamp.y + 210), wood);
  for (double dy : {-270.0, 200.0}) c.Paint(RectMask(c, lamp.x - 170, lamp.y + dy, lamp.x + 170, lamp.y + dy + 22), wood);
  c.Paint(RectMask(c, lamp.x - 130, lamp.y + 222, lamp.x - 110, lamp.y + 330), wood);
  c.Paint(RectMask(c, lamp.x + 110, lamp.y + 222, lamp.x + 130, lamp.y + 330), wood);
  // The flame inside: orange at the root, a blue tongue above.
  c.AddGlow({lamp.x, lamp.y + 40}, 60, Rgb(255, 190, 110), 1.1);
  c.AddGlow({lamp.x, lamp.y - 10}, 38, Rgb(120, 170, 255), 1.2, 1.8);
  c.AddGlow({lamp.x, lamp.y}, 260, Rgb(140, 170, 255), 0.12);
  Random random("EndingOborobi");
  // Motes of light drifting up from it.
  for (int i = 0; i < 26; ++i) {
    Vec2 p{lamp.x + random.Range(-320, 320), lamp.y - random.Range(200, 760)};
    c.AddGlow(p, random.Range(3, 9), i % 3 ? Rgb(255, 200, 140) : Rgb(150, 190, 255), 0.8);
  }
  Vignette(c, 0.55);
}

// 流し灯籠: the grandmother's unfloated lantern carries the coin downstream
// in the morning mist.
void EndingNagashi(Canvas& c) {
  Random random("EndingNagashi");
  SkyGradient(c, {{0.0, Rgb(40, 48, 96)}, {0.3, Rgb(120, 110, 160)}, {0.44, Rgb(240, 180, 160)}, {0.5, Rgb(255, 220, 180)}, {1.0, Rgb(30, 30, 50)}});
  Stars(c, random, 80, H * 0.2, 0.4);
  Ridge(c, 151, H * 0.46, 120, 520, Rgb(110, 90, 130), Rgb(90, 76, 112));
  Mist(c, 152, H * 0.49, 90, Rgb(255, 220, 210), 0.55, 420);
  double bank = H * 0.52;
  c.Paint(RectMask(c, 0, bank, W, H), [&](double, double y) { return Mix(Rgb(120, 110, 150), Rgb(20, 22, 40), std::pow((y - bank) / (H - bank), 0.6)); });
  WaterShimmer(c, random, W * 0.55, bank + 4, 160, H * 0.3, Rgb(255, 226, 190));
  // Far lanterns going ahead of it.
  for (int i = 0; i < 9; ++i) {
    double depth = random.Uniform() * 0.5;
    double y = bank + 14 + depth * 300, x = random.Range(W * 0.2, W * 0.9), size = 10 + depth * 40;
    c.AddGlow({x, y}, size * 1.4, kWarmLantern, 0.4);
    c.Paint(RectMask(c, x - size * 0.5, y - size * 0.8, x + size * 0.5, y), Rgb(255, 200, 130));
  }
  // The one lantern, near: a paper box on a little raft.
  Vec2 lantern{W * 0.46, H * 0.62};
  double size = 210;
  WaterShimmer(c, random, lantern.x, lantern.y + 30, size * 0.9, size * 2.4, Rgb(255, 170, 90));
  c.AddGlow(lantern, size * 1.6, kWarmLantern, 0.5);
  c.Paint(RectMask(c, lantern.x - size * 0.5, lantern.y - size * 0.9, lantern.x + size * 0.5, lantern.y), [&](double, double y) {
    return Mix(Rgb(255, 240, 200), Rgb(255, 160, 80), (y - (lantern.y - size * 0.9)) / (size * 0.9));
  });
  Color frame = Rgb(50, 30, 20);
  c.Paint(RectMask(c, lantern.x - size * 0.52, lantern.y - size * 0.92, lantern.x + size * 0.52, lantern.y - size * 0.86), frame);
  c.Paint(RectMask(c, lantern.x - size * 0.65, lantern.y - 4, lantern.x + size * 0.65, lantern.y + size * 0.14), frame);
  for (double dx : {-0.5, 0.5}) c.Paint(RectMask(c, lantern.x + dx * size - 4, lantern.y - size * 0.9, lantern.x + dx * size + 4, lantern.y), frame);
  // The written wish on its paper, a few dark strokes.
  for (int i = 0; i < 3; ++i) {
    double x = lantern.x + 40 - i * 40;
    c.Paint(StrokeMask(c, {{x, lantern.y - size * 0.75}, {x + random.Range(-4, 4), lantern.y - size * 0.2}}, 6), WithAlpha(Rgb(60, 40, 30), 0.6));
  }
  Mist(c, 153, H * 0.7, 180, Rgb(230, 200, 210), 0.35, 320);
  Vignette(c, 0.45);
}

// 霧谷の火: a summer night at the 霧谷 shrine, the stone lantern lit and
// the shrine's fire kept.
void EndingKiriya(Canvas& c) {
  Random random("EndingKiriya");
  SkyGradient(c, NightSky());
  Stars(c, random, 420, H * 0.45, 1.0);
  Moon(c, {W * 0.24, H * 0.12}, 50, Rgb(246, 238, 220), 1.0);
  Random trees("EndingKiriyaTrees");
  for (int i = 0; i < 8; ++i) {
    double x = i < 4 ? random.Range(-80, W * 0.25) : random.Range(W * 0.75, W + 80);
    Cedar(c, {x, H * 0.66}, random.Range(700, 1000), Rgb(10, 14, 24), trees);
  }
  double ground = H * 0.66;
  c.Paint(RectMask(c, 0, ground, W, H), Rgb(30, 30, 42));
  c.Paint(PolygonMask(c, {{W * 0.46, ground}, {W * 0.54, ground}, {W * 0.75, H}, {W * 0.25, H}}), Rgb(48, 46, 60));
  Torii(c, {W * 0.5, ground + 10}, 420, 460, Rgb(130, 30, 28));
  // The near stone lantern, large, its fire bright.
  StoneLantern(c, {W * 0.5, H * 0.86}, 720, Rgb(44, 44, 54), 1.0);
  c.AddGlow({W * 0.5, H * 0.86 - 720 * 0.62}, 420, Rgb(255, 160, 80), 0.35);
  // Fireflies of summer.
  for (int i = 0; i < 30; ++i) {
    Vec2 p{random.Range(0, W), random.Range(H * 0.45, H * 0.95)};
    c.AddGlow(p, random.Range(4, 9), Rgb(210, 255, 150), 0.9);
  }
  Mist(c, 161, H * 0.7, 120, Rgb(120, 124, 160), 0.3, 320);
  Vignette(c, 0.5);
}

// 霧隠れ: nobody came back; in the mist two small blue lights look for the
// way home.
void EndingKirigakure(Canvas& c) {
  MistForest(c);
  Tint(c, Rgb(20, 24, 48), 0.55);
  Mist(c, 171, H * 0.5, 500, Rgb(120, 128, 156), 0.55, 420);
  for (double x : {W * 0.42, W * 0.6}) {
    Vec2 p{x, H * (x < W * 0.5 ? 0.44 : 0.47)};
    c.AddGlow(p, 150, Rgb(110, 160, 255), 0.35);
    c.AddGlow(p, 26, Rgb(190, 220, 255), 1.3);
  }
  Vignette(c, 0.7);
}

struct BackgroundRecipe {
  const char* name;
  // A plain function pointer, so a painter that needs another argument wants a wrapper, as
  // DawnPlain is for Dawn.
  void (*paint)(Canvas&);
};

void DawnPlain(Canvas& c) { Dawn(c, "Dawn"); }
void FestivalPast(Canvas& c) {
  Festival(c);
  // The tint comes after the finished festival so that it colours the whole picture. The second
  // vignette then darkens the edges beyond what Festival already did.
  Tint(c, Rgb(200, 160, 110), 0.75);
  Vignette(c, 0.6);
}

const BackgroundRecipe kBackgrounds[] = {
    {"Station", Station},           {"VillageNight", VillageNight}, {"LampRoom", LampRoom},
    {"Festival", Festival},         {"FestivalPast", FestivalPast}, {"Mansion", Mansion},
    {"ShrineGrounds", ShrineGrounds}, {"ShrineSteps", ShrineSteps}, {"River", River},
    {"Study", Study},               {"Storehouse", Storehouse},     {"MistForest", MistForest},
    {"Dawn", DawnPlain},            {"Black", Black},
    {"Kura", Kura},                 {"AltarRoom", AltarRoom},       {"Kitchen", Kitchen},
};

const BackgroundRecipe kStills[] = {
    {"EndingOborobi", EndingOborobi},
    {"EndingNagashi", EndingNagashi},
    {"EndingKiriya", EndingKiriya},
    {"EndingKirigakure", EndingKirigakure},
};

void WriteBackground(const OutputFolders& out, const std::string& key, void (*paint)(Canvas&)) {
  // The canvas starts as opaque black, matching the opaque PNG saved below, so pixels a painter
  // leaves alone come out black.
  Canvas canvas(kWidth, kHeight, {0, 0, 0, 1});
  paint(canvas);
  SavePng(canvas, out, key, Transparency::Opaque);
  TemplateNode root;
  // Drops the folder, so "Backgrounds/Dawn" names the node "Dawn". Without a slash, find returns
  // npos, adding 1 wraps to 0, and the whole key is kept.
  root.name = key.substr(key.find('/') + 1);
  root.sprite = key;
  root.width = kWidth;
  root.height = kHeight;
  SaveTemplate(root, out, key);
}

}  // namespace

const std::vector<std::string>& BackgroundKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& recipe : kBackgrounds) k.push_back(std::string("Backgrounds/") + recipe.name);
    for (const auto& recipe : kStills) k.push_back(std::string("Stills/") + recipe.name);
    return k;
  }();
  return keys;
}

void AddBackgroundJobs(std::vector<Job>& jobs) {
  for (const auto& recipe : kBackgrounds) {
    std::string key = std::string("Backgrounds/") + recipe.name;
    auto paint = recipe.paint;
    jobs.push_back({key, [key, paint](const OutputFolders& out) { WriteBackground(out, key, paint); }});
  }
  for (const auto& recipe : kStills) {
    std::string key = std::string("Stills/") + recipe.name;
    auto paint = recipe.paint;
    jobs.push_back({key, [key, paint](const OutputFolders& out) { WriteBackground(out, key, paint); }});
  }
  jobs.push_back({"Title/TitleBackground", [](const OutputFolders& out) { WriteBackground(out, "Title/TitleBackground", TitleArt); }});
  jobs.push_back({"StreamingAssets/Ending", [](const OutputFolders& out) {
                    Canvas canvas(kWidth, kHeight, {0, 0, 0, 1});
                    EndingArt(canvas);
                    SaveJpg(canvas, out.resources / "StreamingAssets" / "Ending.jpg", 88);
                  }});
}

}  // namespace assetgen
