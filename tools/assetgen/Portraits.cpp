// Character portraits: bust-up figures on a transparent 640 x 960 canvas,
// drawn from simple shapes (hair, robe, collar, face, eyes), one picture per
// expression. Keys are "Characters/<Name>_<Expression>".
#include <string>

#include "Jobs.h"
#include "Random.h"

namespace assetgen {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 960;

enum class HairStyle { Long, Ponytail, Bob, Swept, Cropped };
enum class Mouth { Calm, Smile, Open, Frown, Round, Flat, Wail };

// The designs below fill the name and the nine colours by position, then set other fields by name,
// so inserting or reordering a colour shifts the colours of every character. The accent is read
// only for the hakama skirt.
struct Look {
  std::string name;
  Color skin, hair, hairShine, iris, robe, robeShade, collar, band, accent;
  HairStyle hairStyle = HairStyle::Long;
  double headScale = 1.0;   // children are drawn with a larger head in a smaller body
  double bodyWidth = 1.0;
  double headY = 300;
  bool elder = false;       // narrow eyes, wrinkles, beard
  bool masked = false;      // fox mask and hood instead of a face
  bool hakama = false;      // red skirt below the band
};

// Also filled by position below: for Angry, the values -1.2, -2, 0.75, false, 1 and Flat are tilt,
// lift, openness, eyes closed, iris size and mouth. A new field belongs at the end.
struct Expression {
  std::string name;
  double browTilt = 0;      // + raises the inner ends (worry), - lowers them (anger)
  double browLift = 0;      // whole brow up (+) or down (-)
  double eyeOpen = 1.0;     // 1 open, 0.55 heavy-lidded
  bool eyesClosed = false;  // happy arcs
  double irisScale = 1.0;   // < 1 shows white around the iris (surprise)
  Mouth mouth = Mouth::Calm;
  double blush = 0.0;
  bool tears = false;
  bool glow = false;        // the mask's eye holes burn
};

// Maps head units to canvas pixels, with y growing downwards. For Mio (cx 320, hy 300, u 1.12)
// P(42, 22) is (367.04, 324.64). P scales positions only, so radii and stroke widths have to be
// multiplied by u separately.
struct Frame {
  double cx, hy, u;  // head centre x and y, size unit
  Vec2 P(double x, double y) const { return {cx + x * u, hy + y * u}; }
};

// A linear ramp from base at left to shade at right, flat outside. The coordinate may be a y as
// well, as in BackHair. The two ends must differ, since their difference is the divisor. With ends
// 120 and 580, x = 350 is an even mix.
Color Shade(Color base, Color shade, double x, double left, double right) {
  return Mix(base, shade, Clamp01((x - left) / (right - left)));
}

// Painted before the body and face, which cover its middle, so only the parts outside them show.
// Swept and Cropped draw nothing here.
void BackHair(Canvas& c, const Look& look, const Frame& f) {
  Color hair = look.hair;
  switch (look.hairStyle) {
    case HairStyle::Long:
      c.Paint(PolygonMask(c, [&] {
                // The three curves run down the left, across the bottom and up the right, each
                // starting where the last one ended. Together they form one outline, so a curve
                // listed the other way round would make it cross itself.
                std::vector<Vec2> pts = Bezier(f.P(-112, -40), f.P(-150, 260), f.P(-150, 560), f.P(-120, 640), 20);
                auto bottom = Bezier(f.P(-120, 640), f.P(0, 600), f.P(0, 600), f.P(120, 640), 10);
                auto right = Bezier(f.P(120, 640), f.P(150, 560), f.P(150, 260), f.P(112, -40), 20);
                pts.insert(pts.end(), bottom.begin(), bottom.end());
                pts.insert(pts.end(), right.begin(), right.end());
                return pts;
              }()),
              [&](double, double y) { return Shade(hair, Scale(hair, 0.6), y, f.hy, f.hy + 640 * f.u); });
      break;
    case HairStyle::Ponytail: {
      auto tail = Bezier(f.P(60, -120), f.P(260, -160), f.P(220, 200), f.P(150, 420), 24);
      auto back = Bezier(f.P(120, 400), f.P(170, 160), f.P(190, -90), f.P(40, -110), 24);
      tail.insert(tail.end(), back.begin(), back.end());
      c.Paint(PolygonMask(c, tail), Scale(hair, 0.85));
      break;
    }
    case HairStyle::Bob:
      c.Paint(EllipseMask(c, f.P(0, 40), 135 * f.u, 150 * f.u), Scale(hair, 0.8));
      break;
    default:
      break;
  }
}

// Shoulders, robe, collar and sash, measured in canvas pixels downwards from neckBottom and
// widened by bodyWidth. The head's unit u is not used here, so headScale affects the body only by
// moving where it starts.
void Body(Canvas& c, const Look& look, const Frame& f, double neckBottom) {
  double w = look.bodyWidth;
  double sx = f.cx;
  double top = neckBottom;
  auto robeColor = [&](double x, double) { return Shade(look.robe, look.robeShade, x, sx - 200 * w, sx + 260 * w); };
  std::vector<Vec2> robe = Bezier({sx - 60 * w, top - 10}, {sx - 170 * w, top}, {sx - 230 * w, top + 60}, {sx - 250 * w, top + 200}, 16);
  robe.push_back({sx - 290 * w, double(kHeight) + 4});
  robe.push_back({sx + 290 * w, double(kHeight) + 4});
  auto right = Bezier({sx + 250 * w, top + 200}, {sx + 230 * w, top + 60}, {sx + 170 * w, top}, {sx + 60 * w, top - 10}, 16);
  robe.insert(robe.end(), right.begin(), right.end());
  c.Paint(PolygonMask(c, robe), robeColor);
  // Folds: a few darker strokes down the sleeves.
  for (double side : {-1.0, 1.0}) {
    c.Paint(StrokeMask(c, Bezier({sx + side * 150 * w, top + 120}, {sx + side * 190 * w, top + 300}, {sx + side * 170 * w, double(kHeight)}, 16), 5), WithAlpha(look.robeShade, 0.5));
  }
  // Crossed collar, the wearer's left panel over the right.
  double collarW = 34 * w;
  auto band = [&](Vec2 a, Vec2 b, Color color) {
    Vec2 d = b - a;
    double len = std::hypot(d.x, d.y);
    // The band's direction turned by a quarter and cut to half the collar width. For a level band
    // with collarW 34 it is (0, 17), giving corners 17 above and below the line. The two end
    // points must not coincide, or len is 0.
    Vec2 n{-d.y / len * collarW * 0.5, d.x / len * collarW * 0.5};
    c.Paint(PolygonMask(c, {a + n, b + n, b - n * 1.0, a - n}), color);
  };
  double vBottom = top + 210;
  // The bare skin goes down first and the collar bands then cover its slanted sides. The later
  // band lies on top where the two cross, so swapping the next two calls would reverse the
  // overlap.
  c.Paint(PolygonMask(c, {{sx - 50 * w, top - 6}, {sx + 50 * w, top - 6}, {sx, vBottom}}), Mix(look.skin, Rgb(120, 80, 70), 0.15));
  band({sx + 52 * w, top - 8}, {sx - 14 * w, vBottom + 10}, Scale(look.collar, 0.9));
  band({sx - 52 * w, top - 8}, {sx + 24 * w, vBottom + 30}, look.collar);
  band({sx - 52 * w - collarW * 0.9, top + 4}, {sx + 24 * w - collarW * 0.6, vBottom + 60}, Scale(look.robe, 0.85));
  // Sash, and for the shrine maiden the red skirt below it.
  double bandTop = top + 330;
  // The skirt starts 40 below bandTop and the sash, painted afterwards, reaches 60 below it, so
  // the sash hides the skirt's upper edge.
  if (look.hakama) {
    c.Paint(RectMask(c, sx - 280 * w, bandTop + 40, sx + 280 * w, kHeight + 2), [&](double x, double) { return Shade(look.accent, Scale(look.accent, 0.6), x, sx - 200 * w, sx + 260 * w); });
    for (double px : {-120.0, -40.0, 40.0, 120.0})
      c.Paint(StrokeMask(c, {{sx + px * w, bandTop + 60}, {sx + px * w * 1.2, double(kHeight)}}, 4), WithAlpha(Scale(look.accent, 0.5), 0.6));
  }
  c.Paint(RectMask(c, sx - 262 * w, bandTop, sx + 262 * w, bandTop + 60), [&](double x, double) { return Shade(look.band, Scale(look.band, 0.6), x, sx - 200 * w, sx + 260 * w); });
  c.Paint(RectMask(c, sx - 262 * w, bandTop + 24, sx + 262 * w, bandTop + 32), WithAlpha(Scale(look.band, 1.4), 0.7));
}

// Walks once round an ellipse that reaches 118 units above the centre and 132 below, narrowing the
// lower half as y squared grows. Halfway between cheek and chin (t at 45 degrees) x shrinks from
// 71 to 56 units, while the cheeks at y = 0 keep their full 100.
std::vector<Vec2> FaceOutline(const Frame& f) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 72; ++i) {
    double t = 2 * M_PI * i / 72;
    double x = std::cos(t), y = std::sin(t);
    if (y > 0) x *= 1.0 - 0.42 * y * y;  // taper to the chin
    pts.push_back(f.P(x * 100, y * (y > 0 ? 132 : 118)));
  }
  return pts;
}

// The side is -1 or 1 and mirrors the x offsets. There are three separate drawings: the elder's
// narrow eye, the closed arc and the open eye. The elder's ignores eyeOpen, irisScale and tears,
// so setting those on his expressions has no effect; closed eyes ignore eyeOpen and irisScale.
void Eye(Canvas& c, const Look& look, const Expression& e, const Frame& f, double side) {
  Vec2 centre = f.P(side * 42, 22);
  Color line = Rgb(40, 26, 30);
  if (look.elder) {
    double open = e.eyesClosed ? 0 : 1;
    auto arc = Bezier(f.P(side * 22, 24), f.P(side * 42, e.eyesClosed ? 12 : 16), f.P(side * 62, 24), 16);
    c.Paint(StrokeMask(c, arc, 4.5 * f.u), line);
    if (open > 0) c.Paint(EllipseMask(c, f.P(side * 42, 25), 8 * f.u, 5 * f.u), Rgb(50, 36, 34));
    c.Paint(StrokeMask(c, Bezier(f.P(side * 26, 36), f.P(side * 42, 42), f.P(side * 58, 36), 12), 2 * f.u), WithAlpha(line, 0.5));
    c.Paint(StrokeMask(c, Bezier(f.P(side * 66, 18), f.P(side * 74, 26), f.P(side * 70, 36), 10), 2 * f.u), WithAlpha(line, 0.4));
    return;
  }
  if (e.eyesClosed) {
    auto arc = Bezier(f.P(side * 20, 28), f.P(side * 42, 6), f.P(side * 64, 28), 20);
    c.Paint(StrokeMask(c, arc, 6 * f.u), line);
    // A closed eye gets a long stream down the cheek, where an open one gets a single drop at its
    // lower edge.
    if (e.tears) c.Paint(StrokeMask(c, Bezier(f.P(side * 30, 34), f.P(side * 34, 70), f.P(side * 30, 110), 10), 7 * f.u), WithAlpha(Rgb(170, 210, 255), 0.8));
    return;
  }
  double rx = 24 * f.u, ry = 21 * f.u * e.eyeOpen;
  // White of the eye, then the iris clipped to it.
  Mask white = EllipseMask(c, centre, rx, ry * 1.08);
  c.Paint(white, Rgb(252, 248, 244));
  double irisRx = 15 * f.u * e.irisScale, irisRy = 20 * f.u * e.irisScale;
  Mask iris = Intersect(EllipseMask(c, {centre.x, centre.y + 1 * f.u}, irisRx, irisRy), white);
  c.Paint(iris, [&](double, double y) { return Mix(Scale(look.iris, 0.45), Mix(look.iris, Rgb(255, 240, 200), 0.25), Clamp01((y - centre.y + irisRy) / (2 * irisRy))); });
  c.Paint(Intersect(EllipseMask(c, {centre.x, centre.y + 1 * f.u}, irisRx * 0.45, irisRy * 0.5), white), Rgb(20, 14, 18));
  // Both highlights keep the same offset in either eye, since the side term is multiplied by 0;
  // mirrored ones would suggest two lights.
  c.Paint(EllipseMask(c, {centre.x - side * 0 - 5 * f.u, centre.y - 7 * f.u}, 4.5 * f.u, 5 * f.u), WithAlpha(Rgb(255, 255, 255), 0.95));
  c.Paint(EllipseMask(c, {centre.x + 6 * f.u, centre.y + 8 * f.u}, 2.2 * f.u, 2.2 * f.u), WithAlpha(Rgb(255, 255, 255), 0.7));
  // Upper lid with a flick at the outer corner, a thin lower lid.
  double lidY = -ry * 1.05;
  auto lid = Bezier({centre.x - side * rx * 1.1, centre.y + 2 * f.u}, {centre.x - side * rx * 0.2, centre.y + lidY * 1.35}, {centre.x + side * rx * 1.15, centre.y + lidY * 0.3}, 20);
  lid.push_back({centre.x + side * rx * 1.35, centre.y + lidY * 0.55});
  c.Paint(StrokeMask(c, lid, 6.5 * f.u), line);
  c.Paint(StrokeMask(c, Bezier({centre.x - side * rx * 0.6, centre.y + ry * 1.15}, {centre.x, centre.y + ry * 1.3}, {centre.x + side * rx * 0.8, centre.y + ry * 1.05}, 12), 2.2 * f.u), WithAlpha(line, 0.6));
  if (e.tears) c.Paint(EllipseMask(c, {centre.x + side * 2 * f.u, centre.y + ry * 1.5}, 4 * f.u, 6 * f.u), WithAlpha(Rgb(190, 225, 255), 0.85));
}

void Brow(Canvas& c, const Look& look, const Expression& e, const Frame& f, double side) {
  // Smaller y is higher, so lift and positive tilt are subtracted at the inner end. Angry (tilt
  // -1.2, lift -2) gives inner 0 and outer -21.2, a brow sloping down to the nose; Sad (1, 2)
  // gives -26 and -12, the reverse.
  double inner = -14 - e.browLift - e.browTilt * 10;
  double outer = -16 - e.browLift + e.browTilt * 6;
  double width = (look.elder ? 9 : 5) * f.u;
  Color color = look.elder ? Rgb(225, 222, 214) : Scale(look.hair, 0.8);
  c.Paint(StrokeMask(c, Bezier(f.P(side * 20, inner), f.P(side * 42, std::min(inner, outer) - 6), f.P(side * 66, outer), 14), width), color);
}

// The switch has no default, so a Mouth value added to the enum draws nothing until it gets a
// case. A middle point with a larger y than the ends bends the line down, as in Calm; Frown has it
// the other way.
void MouthShape(Canvas& c, const Expression& e, const Frame& f) {
  Color line = Rgb(120, 54, 56);
  Color inside = Rgb(140, 50, 56);
  switch (e.mouth) {
    case Mouth::Calm:
      c.Paint(StrokeMask(c, Bezier(f.P(-12, 82), f.P(0, 86), f.P(12, 82), 10), 3.5 * f.u), line);
      break;
    case Mouth::Smile:
      c.Paint(PolygonMask(c, [&] {
                // The lower lip is traced from right to left, so it carries on from the upper one
                // and closes the shape.
                auto top = Bezier(f.P(-20, 78), f.P(0, 84), f.P(20, 78), 12);
                auto bottom = Bezier(f.P(20, 78), f.P(0, 104), f.P(-20, 78), 12);
                top.insert(top.end(), bottom.begin(), bottom.end());
                return top;
              }()),
              inside);
      c.Paint(EllipseMask(c, f.P(0, 94), 8 * f.u, 4 * f.u), Rgb(220, 120, 120));
      break;
    case Mouth::Open:
      c.Paint(EllipseMask(c, f.P(0, 88), 14 * f.u, 10 * f.u), inside);
      break;
    case Mouth::Round:
      c.Paint(EllipseMask(c, f.P(0, 90), 9 * f.u, 12 * f.u), inside);
      break;
    case Mouth::Frown:
      c.Paint(StrokeMask(c, Bezier(f.P(-14, 88), f.P(0, 80), f.P(14, 88), 10), 3.5 * f.u), line);
      break;
    case Mouth::Flat:
      c.Paint(StrokeMask(c, {f.P(-14, 84), f.P(14, 84)}, 3.5 * f.u), line);
      break;
    case Mouth::Wail:
      c.Paint(PolygonMask(c, [&] {
                auto top = Bezier(f.P(-22, 84), f.P(0, 74), f.P(22, 84), 12);
                auto bottom = Bezier(f.P(22, 84), f.P(0, 116), f.P(-22, 84), 12);
                top.insert(top.end(), bottom.begin(), bottom.end());
                return top;
              }()),
              inside);
      break;
  }
}

// Works in layers: skin, cheeks, eyes and brows, nose, mouth, then the elder's beard and
// moustache. Anything later covers what came before.
void Face(Canvas& c, const Look& look, const Expression& e, const Frame& f) {
  auto outline = FaceOutline(f);
  c.Paint(PolygonMask(c, outline), [&](double x, double y) {
    Color lit = Mix(look.skin, Rgb(255, 236, 220), 0.25);
    Color base = Shade(lit, Mix(look.skin, Rgb(150, 100, 110), 0.3), x, f.cx - 80 * f.u, f.cx + 110 * f.u);
    // A second ramp darkens the chin: it begins 60 units below the head's centre, is complete at
    // 140, and mixes in at most half.
    return Mix(base, Mix(look.skin, Rgb(170, 110, 110), 0.2), Clamp01((y - f.hy - 60 * f.u) / (80 * f.u)) * 0.5);
  });
  if (e.blush > 0)
    for (double side : {-1.0, 1.0}) c.Paint(EllipseMask(c, f.P(side * 52, 58), 20 * f.u, 9 * f.u, 0, 12 * f.u), WithAlpha(Rgb(240, 120, 130), 0.35 * e.blush));
  for (double side : {-1.0, 1.0}) {
    Eye(c, look, e, f, side);
    Brow(c, look, e, f, side);
  }
  c.Paint(StrokeMask(c, {f.P(4, 52), f.P(0, 58)}, 2.5 * f.u), WithAlpha(Rgb(150, 100, 96), 0.6));
  MouthShape(c, e, f);
  if (look.elder) {
    Color beard = Rgb(226, 224, 218);
    c.Paint(PolygonMask(c, [&] {
              auto pts = Bezier(f.P(-70, 70), f.P(-60, 170), f.P(-20, 230), f.P(0, 250), 16);
              auto right = Bezier(f.P(0, 250), f.P(20, 230), f.P(60, 170), f.P(70, 70), 16);
              pts.insert(pts.end(), right.begin(), right.end());
              // The upper edge of the beard bows down between its corners, with control points at
              // 110, so it leaves the mouth, drawn around y 84, uncovered.
              auto under = Bezier(f.P(70, 70), f.P(30, 110), f.P(-30, 110), f.P(-70, 70), 10);
              pts.insert(pts.end(), under.begin(), under.end());
              return pts;
            }()),
            [&](double x, double) { return Shade(beard, Rgb(170, 168, 170), x, f.cx - 60 * f.u, f.cx + 80 * f.u); });
    for (double side : {-1.0, 1.0})
      c.Paint(StrokeMask(c, Bezier(f.P(side * 4, 70), f.P(side * 30, 64), f.P(side * 56, 84), 12), 10 * f.u), beard);
    c.Paint(StrokeMask(c, Bezier(f.P(-30, -40), f.P(0, -46), f.P(30, -40), 10), 2 * f.u), WithAlpha(Rgb(150, 100, 90), 0.5));
  }
}

// Runs after Face so that the hair lies over the forehead. Cropped and Swept each draw their own
// cap and return; Long, Ponytail and Bob share the jagged fringe and differ only in the length of
// their side locks.
void FrontHair(Canvas& c, const Look& look, const Frame& f) {
  Color hair = look.hair;
  auto hairColor = [&](double x, double y) {
    Color base = Shade(hair, Scale(hair, 0.65), x, f.cx - 100 * f.u, f.cx + 120 * f.u);
    // A bell curve centred 95 units above the head's centre: full there, down to 37% at 12 units
    // away. It is halved before mixing, so the shine replaces at most half the base colour.
    double shine = std::exp(-std::pow((y - (f.hy - 95 * f.u)) / (12 * f.u), 2));
    return Mix(base, look.hairShine, 0.5 * shine);
  };
  if (look.hairStyle == HairStyle::Cropped) {
    c.Paint(PolygonMask(c, [&] {
              auto pts = Bezier(f.P(-104, 0), f.P(-120, -150), f.P(120, -150), f.P(104, 0), 30);
              auto fringe = Bezier(f.P(104, 0), f.P(60, -70), f.P(-60, -70), f.P(-104, 0), 20);
              pts.insert(pts.end(), fringe.begin(), fringe.end());
              return pts;
            }()),
            hairColor);
    return;
  }
  if (look.hairStyle == HairStyle::Swept) {
    c.Paint(PolygonMask(c, [&] {
              auto pts = Bezier(f.P(-104, -10), f.P(-110, -160), f.P(110, -160), f.P(104, -10), 30);
              auto line = Bezier(f.P(104, -10), f.P(70, -80), f.P(-70, -80), f.P(-104, -10), 20);
              pts.insert(pts.end(), line.begin(), line.end());
              return pts;
            }()),
            [&](double x, double y) { return Mix(hairColor(x, y), Rgb(235, 232, 226), 0.2); });
    for (int i = -3; i <= 3; ++i)
      c.Paint(StrokeMask(c, Bezier(f.P(i * 22, -66), f.P(i * 25, -92), f.P(i * 18 + 8, -112), 10), 2.5 * f.u), WithAlpha(Rgb(170, 166, 160), 0.7));
    return;
  }
  // Crown and bangs: a cap over the head with a jagged fringe.
  std::vector<Vec2> cap = Bezier(f.P(-112, 40), f.P(-130, -170), f.P(130, -170), f.P(112, 40), 36);
  // Listed from right to left because the cap's curve ends on the right at (112, 40). Odd entries
  // hang to -6 and even ones rise to -40, the two nearest the middle sit 8 lower, and both ends
  // are set to 40, which brings the last point back to the cap's start at (-112, 40).
  std::vector<double> tips = {112, 78, 50, 22, -8, -36, -64, -92, -112};
  for (std::size_t i = 0; i < tips.size(); ++i) {
    double x = tips[i];
    double depth = (i % 2 == 0) ? -40 : -6;
    if (i == 0 || i + 1 == tips.size()) depth = 40;
    cap.push_back(f.P(x, depth + (std::abs(x) < 30 ? 8 : 0)));
  }
  c.Paint(PolygonMask(c, cap), hairColor);
  // Side locks framing the cheeks.
  double length = look.hairStyle == HairStyle::Bob ? 120 : (look.hairStyle == HairStyle::Ponytail ? 100 : 190);
  for (double side : {-1.0, 1.0}) {
    std::vector<Vec2> lock = Bezier(f.P(side * 118, -30), f.P(side * 124, 60), f.P(side * 112, length * 0.8), f.P(side * 96, length), 16);
    auto inner = Bezier(f.P(side * 92, length - 10), f.P(side * 90, length * 0.6), f.P(side * 92, 20), f.P(side * 96, -40), 16);
    lock.insert(lock.end(), inner.begin(), inner.end());
    c.Paint(PolygonMask(c, lock), hairColor);
  }
}

// Chosen by the character's name, so renaming one in Characters() drops the ornament without any
// error. Names without a branch get none.
void Accessories(Canvas& c, const Look& look, const Frame& f) {
  if (look.name == "Mio") {
    // A red camellia pin above the left ear, with a small bell.
    Vec2 flower = f.P(-96, -78);
    for (int i = 0; i < 5; ++i) {
      double a = i * 2 * M_PI / 5;
      c.Paint(EllipseMask(c, {flower.x + std::cos(a) * 14 * f.u, flower.y + std::sin(a) * 14 * f.u}, 13 * f.u, 13 * f.u), Rgb(200, 40, 50));
    }
    c.Paint(EllipseMask(c, flower, 8 * f.u, 8 * f.u), Rgb(250, 210, 90));
    c.Paint(StrokeMask(c, {{flower.x, flower.y + 16 * f.u}, {flower.x - 6 * f.u, flower.y + 52 * f.u}}, 2), Rgb(200, 170, 80));
    c.Paint(EllipseMask(c, {flower.x - 6 * f.u, flower.y + 60 * f.u}, 8 * f.u, 8 * f.u), Rgb(230, 196, 90));
  } else if (look.name == "Chikage") {
    Vec2 tie = f.P(74, -118);
    c.Paint(EllipseMask(c, tie, 18 * f.u, 12 * f.u, 0.6), Rgb(230, 230, 240));
    c.Paint(StrokeMask(c, {tie, {tie.x + 30 * f.u, tie.y + 60 * f.u}}, 6 * f.u), Rgb(230, 230, 240));
  } else if (look.name == "Sayo") {
    Vec2 ribbon = f.P(80, -100);
    c.Paint(EllipseMask(c, {ribbon.x - 16 * f.u, ribbon.y}, 20 * f.u, 12 * f.u, 0.4), Rgb(240, 160, 60));
    c.Paint(EllipseMask(c, {ribbon.x + 16 * f.u, ribbon.y}, 20 * f.u, 12 * f.u, -0.4), Rgb(240, 160, 60));
    c.Paint(EllipseMask(c, ribbon, 7 * f.u, 7 * f.u), Rgb(200, 110, 40));
  }
}

// Takes the place of the neck, face, front hair and ornaments for a masked figure. Of the
// expression only glow is read; brow, eye and mouth settings change nothing.
void FoxMask(Canvas& c, const Expression& e, const Frame& f) {
  // Hood around the head.
  c.Paint(PolygonMask(c, [&] {
            auto pts = Bezier(f.P(-150, 260), f.P(-190, -60), f.P(-120, -210), f.P(0, -220), 24);
            auto right = Bezier(f.P(0, -220), f.P(120, -210), f.P(190, -60), f.P(150, 260), 24);
            pts.insert(pts.end(), right.begin(), right.end());
            return pts;
          }()),
          [&](double x, double) { return Shade(Rgb(34, 30, 40), Rgb(10, 8, 14), x, f.cx - 150 * f.u, f.cx + 150 * f.u); });
  c.Paint(EllipseMask(c, f.P(0, 0), 110 * f.u, 140 * f.u), Rgb(6, 4, 8));
  // The mask: a long muzzle, pointed ears, vermilion markings.
  Color white = Rgb(238, 232, 222);
  auto maskShape = [&] {
    std::vector<Vec2> pts;
    pts.push_back(f.P(-92, -40));
    pts.push_back(f.P(-84, -150));  // left ear tip
    pts.push_back(f.P(-40, -84));
    pts.push_back(f.P(40, -84));
    pts.push_back(f.P(84, -150));   // right ear tip
    pts.push_back(f.P(92, -40));
    auto jaw = Bezier(f.P(92, -40), f.P(90, 60), f.P(30, 130), f.P(0, 150), 16);
    pts.insert(pts.end(), jaw.begin(), jaw.end());
    auto jawLeft = Bezier(f.P(0, 150), f.P(-30, 130), f.P(-90, 60), f.P(-92, -40), 16);
    pts.insert(pts.end(), jawLeft.begin(), jawLeft.end());
    return pts;
  }();
  c.Paint(PolygonMask(c, maskShape), [&](double x, double y) {
    Color base = Shade(white, Rgb(190, 184, 186), x, f.cx - 60 * f.u, f.cx + 100 * f.u);
    return Mix(base, Rgb(255, 250, 240), 0.3 * Clamp01(1 - std::abs(y - f.hy) / (120 * f.u)));
  });
  Color red = Rgb(196, 36, 36);
  for (double side : {-1.0, 1.0}) {
    c.Paint(PolygonMask(c, {f.P(side * 80, -136), f.P(side * 50, -92), f.P(side * 82, -60)}), red);  // inner ears
    c.Paint(StrokeMask(c, Bezier(f.P(side * 14, 4), f.P(side * 40, -18), f.P(side * 70, 0), 14), 8 * f.u), red);  // eye marks
    c.Paint(StrokeMask(c, Bezier(f.P(side * 24, 40), f.P(side * 40, 56), f.P(side * 52, 84), 10), 4 * f.u), red);
    Vec2 hole = f.P(side * 40, 10);
    c.Paint(EllipseMask(c, hole, 13 * f.u, 5 * f.u, side * 0.25), Rgb(10, 6, 8));
    if (e.glow) {
      // Painted over the dark hole and smaller than it, so a dark rim remains around the ember.
      c.Paint(EllipseMask(c, hole, 8 * f.u, 3 * f.u, side * 0.25), Rgb(255, 90, 60));
      c.AddGlow(hole, 16 * f.u, Rgb(255, 60, 40), 0.9);
    }
  }
  c.Paint(EllipseMask(c, f.P(0, 140), 10 * f.u, 7 * f.u), Rgb(30, 20, 24));  // nose
  c.Paint(StrokeMask(c, {f.P(0, -60), f.P(0, -20)}, 5 * f.u), red);
  c.Paint(EllipseMask(c, f.P(0, -70), 7 * f.u, 7 * f.u), red);
}

// Paints back to front on one canvas, so the order of the calls decides what hides what. With the
// factor 1.12, Mio's neck ends at 300 + 190 * 1.12 = 512.8, and Body starts from there.
Canvas DrawPortrait(const Look& look, const Expression& e) {
  Canvas c(kWidth, kHeight);
  Frame f{kWidth * 0.5, look.headY, look.headScale * 1.12};
  double neckBottom = f.hy + 190 * f.u;
  BackHair(c, look, f);
  if (look.masked) {
    Body(c, look, f, neckBottom - 10);
    FoxMask(c, e, f);
    return c;
  }
  // Neck with the shadow of the chin.
  c.Paint(RectMask(c, f.cx - 34 * f.u, f.hy + 90 * f.u, f.cx + 34 * f.u, neckBottom + 10), Mix(look.skin, Rgb(160, 110, 110), 0.25));
  // Has to follow the neck, whose lower end runs 10 past neckBottom and is covered by the robe.
  // The face then covers the upper end, as the chin reaches 132 units down and the neck starts at
  // 90.
  Body(c, look, f, neckBottom);
  Face(c, look, e, f);
  FrontHair(c, look, f);
  Accessories(c, look, f);
  return c;
}

struct CharacterDesign {
  Look look;
  std::vector<Expression> expressions;
};

// Builds the whole cast: 6 characters with 17 pictures between them. Expressions shared by several
// characters come first; those of a single one stand next to it.
std::vector<CharacterDesign> Characters() {
  Expression normal{"Normal"};
  Expression smile{"Smile", 0.2, 2, 1, true, 1, Mouth::Smile, 0.8};
  Expression sad{"Sad", 1.0, 2, 0.62, false, 1, Mouth::Frown, 0.2, true};
  Expression surprised{"Surprised", 0.3, 10, 1.08, false, 0.72, Mouth::Round};
  Expression angry{"Angry", -1.2, -2, 0.75, false, 1, Mouth::Flat};
  std::vector<CharacterDesign> all;

  Look mio{"Mio", Rgb(250, 232, 222), Rgb(28, 26, 44), Rgb(110, 120, 170), Rgb(200, 130, 60),
           Rgb(244, 242, 246), Rgb(170, 168, 196), Rgb(214, 92, 96), Rgb(180, 40, 44), Rgb(186, 36, 40)};
  mio.hairStyle = HairStyle::Long;
  mio.hakama = true;
  all.push_back({mio, {normal, smile, sad, surprised}});

  Look chikage{"Chikage", Rgb(242, 214, 196), Rgb(58, 36, 30), Rgb(150, 100, 80), Rgb(70, 110, 80),
               Rgb(42, 52, 96), Rgb(18, 22, 44), Rgb(240, 240, 244), Rgb(24, 28, 52), Rgb(24, 28, 52)};
  chikage.hairStyle = HairStyle::Ponytail;
  chikage.bodyWidth = 1.04;
  all.push_back({chikage, {normal, smile, angry, sad}});

  Look sougen{"Sougen", Rgb(226, 196, 176), Rgb(200, 198, 192), Rgb(250, 250, 250), Rgb(60, 50, 40),
              Rgb(96, 84, 74), Rgb(44, 38, 36), Rgb(40, 36, 40), Rgb(70, 60, 50), Rgb(0, 0, 0)};
  sougen.hairStyle = HairStyle::Swept;
  sougen.elder = true;
  sougen.bodyWidth = 1.1;
  Expression stern{"Stern", -0.9, -3, 1, false, 1, Mouth::Flat};
  Expression gentle{"Smile", 0.3, 2, 1, true, 1, Mouth::Calm};
  all.push_back({sougen, {normal, stern, gentle}});

  // The mask replaces the face, so the black iris and hair shine are not drawn, but the skin
  // colour is still read: Body paints the opening of the collar from it, which gives a dark gap
  // there.
  Look fox{"Kitsune", Rgb(0, 0, 0), Rgb(20, 18, 26), Rgb(0, 0, 0), Rgb(0, 0, 0),
           Rgb(30, 26, 36), Rgb(8, 6, 10), Rgb(120, 30, 30), Rgb(20, 16, 22), Rgb(0, 0, 0)};
  fox.hairStyle = HairStyle::Cropped;
  fox.masked = true;
  fox.bodyWidth = 1.08;
  Expression glare{"Glare"};
  glare.glow = true;
  all.push_back({fox, {normal, glare}});

  Look kenta{"Kenta", Rgb(246, 220, 200), Rgb(40, 30, 26), Rgb(120, 90, 70), Rgb(90, 60, 40),
             Rgb(90, 150, 200), Rgb(40, 80, 130), Rgb(250, 250, 250), Rgb(40, 60, 100), Rgb(0, 0, 0)};
  kenta.hairStyle = HairStyle::Cropped;
  kenta.headScale = 0.95;
  // Narrows the body far more than the head shrinks, while headY 430 sets the head 130 pixels
  // lower than the default; together these make him read as a child.
  kenta.bodyWidth = 0.72;
  kenta.headY = 430;
  Expression cry{"Cry", 1.2, 4, 1, true, 1, Mouth::Wail, 0.6, true};
  all.push_back({kenta, {normal, cry}});

  Look sayo{"Sayo", Rgb(250, 226, 210), Rgb(44, 30, 26), Rgb(140, 100, 80), Rgb(110, 70, 50),
            Rgb(240, 190, 90), Rgb(190, 120, 60), Rgb(250, 244, 236), Rgb(150, 50, 50), Rgb(0, 0, 0)};
  sayo.hairStyle = HairStyle::Bob;
  sayo.headScale = 0.96;
  sayo.bodyWidth = 0.9;
  sayo.headY = 330;
  all.push_back({sayo, {normal, smile}});
  return all;
}

}  // namespace

void AddPortraitJobs(std::vector<Job>& jobs) {
  // Queues one job per character and expression, with keys such as Characters/Mio_Sad. A key is
  // also the file name, so two expressions of one character must not share a name.
  for (const CharacterDesign& design : Characters())
    for (const Expression& e : design.expressions) {
      std::string key = "Characters/" + design.look.name + "_" + e.name;
      // The job gets its own copies because it runs after this function has returned, when the
      // list from Characters() no longer exists; captured references to the design or expression
      // would dangle.
      Look look = design.look;
      jobs.push_back({key, [key, look, e](const OutputFolders& out) { SavePng(DrawPortrait(look, e), out, key, Transparency::Alpha); }});
    }
}

}  // namespace assetgen
