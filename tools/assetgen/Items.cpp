// Item pictures (512 x 512, transparent) and their display templates. A
// template places the picture above the text window with a soft halo behind
// it; the halo is a shared picture, "Items/Halo".
#include "Jobs.h"
#include "Random.h"
#include "Scenery.h"

namespace assetgen {
namespace {

constexpr int kSize = 512;
// The same size as a double, so that divisions such as S / 2 in the painters are not integer ones.
constexpr double S = kSize;

// Writes premultiplied pixels directly instead of going through Blend. With d as 1 at the middle
// of each side, d = 0.5 gives 0.85 * exp(-0.8), about 0.38, and the SmoothStep brings alpha to
// zero by d = 1, so the square picture shows no edge or corners.
void Halo(Canvas& c) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double d = std::hypot(x + 0.5 - S / 2, y + 0.5 - S / 2) / (S / 2);
      double a = 0.85 * std::exp(-d * d * 3.2) * SmoothStep(1.0, 0.8, d);
      c.At(x, y) = {1.0 * a, 0.86 * a, 0.62 * a, a};
    }
}

void OldCoin(Canvas& c) {
  Random random("FurubitaZyuuen");
  Noise patina(5);
  Vec2 centre{S / 2, S / 2};
  Color bronze = Rgb(176, 104, 62);
  c.Paint(EllipseMask(c, {centre.x + 8, centre.y + 12}, 200, 200, 0, 16), WithAlpha(Rgb(0, 0, 0), 0.4));
  c.Paint(EllipseMask(c, centre, 200, 200), [&](double x, double y) {
    // Shading falls along x + y: it is full at the upper left and about 0.67 at the lower right of
    // the coin, which turns the bronze factor from 1.2 into about 1.03.
    double light = 1.0 - 0.35 * Clamp01((x + y - S * 0.6) / S);
    double n = patina.Fractal(x / 40, y / 40, 4);
    Color base = Scale(bronze, 0.7 + 0.5 * light);
    // Noise below 0.55 leaves bare metal; from 0.8 up the green reaches its limit of 45 percent.
    return Mix(base, Rgb(80, 120, 96), 0.45 * SmoothStep(0.55, 0.8, n));  // verdigris
  });
  // Modulate cuts the disc down to a ring from radius 176 to the edge at 200, a raised rim. The
  // next paint lays a darker ring from 170 to 178 over its inner side, so the order of the two
  // matters.
  c.Paint(Modulate(EllipseMask(c, centre, 200, 200), [&](double x, double y) {
            double d = std::hypot(x - centre.x, y - centre.y);
            return d > 176 ? 0.6 : 0.0;
          }),
          Rgb(210, 140, 90));
  c.Paint(Modulate(EllipseMask(c, centre, 178, 178), [&](double x, double y) { return std::hypot(x - centre.x, y - centre.y) > 170 ? 0.8 : 0.0; }), Rgb(110, 60, 36));
  // A temple hall in relief, worn almost flat.
  Color relief = Rgb(120, 70, 42);
  Color raised = Rgb(226, 160, 110);
  auto roof = [&](double y, double half, double height, Color color) {
    c.Paint(PolygonMask(c, {{centre.x - half, y}, {centre.x + half, y}, {centre.x + half * 0.7, y - height}, {centre.x - half * 0.7, y - height}}), color);
  };
  // The dark pass is drawn first, 3 pixels to the right and down, and the bright pass covers all
  // but a thin edge of it, which reads as a shadow and lifts the hall off the metal.
  for (int pass = 0; pass < 2; ++pass) {
    double o = pass == 0 ? 3 : 0;
    Color col = pass == 0 ? relief : raised;
    roof(centre.y - 10 + o, 120 + o, 34, col);
    roof(centre.y - 60 + o, 70, 30, col);
    // The wall is partly transparent so that the seven opaque pillars, 8 wide and 26 apart, stand
    // out from it in the same colour.
    c.Paint(RectMask(c, centre.x - 90 + o, centre.y - 10 + o, centre.x + 90 + o, centre.y + 50 + o), WithAlpha(col, 0.6));
    for (int i = -3; i <= 3; ++i) c.Paint(RectMask(c, centre.x + i * 26 - 4 + o, centre.y - 8 + o, centre.x + i * 26 + 4 + o, centre.y + 50 + o), col);
    c.Paint(RectMask(c, centre.x - 140 + o, centre.y + 50 + o, centre.x + 140 + o, centre.y + 60 + o), col);
  }
  for (int i = 0; i < 70; ++i) {  // scratches
    double a = random.Range(0, 2 * M_PI), r = random.Range(20, 170), len = random.Range(8, 40), dir = random.Range(0, M_PI);
    Vec2 p{centre.x + std::cos(a) * r, centre.y + std::sin(a) * r};
    c.Paint(StrokeMask(c, {p, {p.x + std::cos(dir) * len, p.y + std::sin(dir) * len}}, 1.2), WithAlpha(Rgb(240, 190, 140), 0.35));
  }
  // Added last so that it also brightens the relief and scratches, and placed at the upper left to
  // agree with the shading of the metal.
  c.AddGlow({centre.x - 70, centre.y - 90}, 60, Rgb(255, 220, 180), 0.25);
}

void Sword(Canvas& c) {
  // The blade runs from lower left to upper right, a guard and a bound hilt.
  double angle = -M_PI / 4.6;
  Vec2 dir{std::cos(angle), std::sin(angle)};
  Vec2 normal{-dir.y, dir.x};
  constexpr double k = 1.2;  // drawn at 1.2 times the sketch's units
  // The sword runs from -158 (pommel) to 330 (tip) along its axis; centre it.
  Vec2 guard = Vec2{S / 2, S / 2} - dir * ((330 - 158) / 2.0 * k);
  auto at = [&](double along, double across) { return guard + dir * (along * k) + normal * (across * k); };
  c.Paint(PolygonMask(c, {at(6, -20), at(300, -16), at(330, -2), at(322, 10), at(6, 14)}), [&](double x, double y) {
    Vec2 p{x - guard.x, y - guard.y};
    // Undoes what at does, turning a pixel back into sketch units so the colour follows the blade.
    // The wave moves the border between light and dark steel between across values of -6 and 2.
    double across = (p.x * normal.x + p.y * normal.y) / k;
    double hamon = 4 * std::sin((p.x * dir.x + p.y * dir.y) / (14.0 * k));
    Color steel = across < -2 + hamon ? Rgb(206, 214, 228) : Rgb(150, 160, 178);
    return steel;
  });
  c.Paint(StrokeMask(c, {at(10, -6), at(296, -6)}, 2), WithAlpha(Rgb(255, 255, 255), 0.6));
  // Adding a quarter turn puts the long radius across the blade. The guard is painted after the
  // blade and reaches 16 units along it, which hides the blade's start at 6.
  c.Paint(EllipseMask(c, guard, 40 * k, 16 * k, angle + M_PI / 2), Rgb(60, 50, 40));   // tsuba
  c.Paint(EllipseMask(c, guard, 34 * k, 11 * k, angle + M_PI / 2), Rgb(150, 120, 60));
  c.Paint(PolygonMask(c, {at(-6, -16), at(-6, 16), at(-14, 16), at(-14, -16)}), Rgb(200, 170, 80));  // collar
  c.Paint(PolygonMask(c, {at(-14, -15), at(-150, -13), at(-156, 0), at(-150, 13), at(-14, 15)}), Rgb(34, 30, 40));
  for (int i = 0; i < 8; ++i) {  // diamond binding
    // Each diamond is 16 units long and the step is 16, so they touch tip to tip; the last runs
    // from -136 to -152, just inside the hilt.
    double a = -24 - i * 16;
    c.Paint(PolygonMask(c, {at(a, 0), at(a - 8, -9), at(a - 16, 0), at(a - 8, 9)}), Rgb(220, 212, 196));
  }
  c.Paint(EllipseMask(c, at(-158, 0), 9 * k, 15 * k, angle), Rgb(150, 120, 60));
}

void Letter(Canvas& c) {
  Random random("KiriyaZyou");
  Noise fibres(9);
  // A folded letter, slightly turned, with writing in columns and a seal.
  double angle = -0.12;
  double ca = std::cos(angle), sa = std::sin(angle);
  Vec2 centre{S / 2, S / 2};
  // Turns an offset from the centre by the letter's angle, so the paper, fold and writing can be
  // laid out as if upright.
  auto at = [&](double x, double y) { return Vec2{centre.x + x * ca - y * sa, centre.y + x * sa + y * ca}; };
  c.Paint(PolygonMask(c, {at(-168, -206), at(176, -200), at(176, 216), at(-168, 212)}), WithAlpha(Rgb(0, 0, 0), 0.35));
  c.Paint(PolygonMask(c, {at(-176, -214), at(168, -210), at(168, 206), at(-176, 204)}), [&](double x, double y) {
    // Dividing y by 30 and x by 6 stretches the noise five times as long downwards, like fibres in
    // paper.
    double n = fibres.Fractal(x / 6, y / 30, 3);
    return Mix(Rgb(232, 220, 190), Rgb(210, 194, 160), n);
  });
  c.Paint(StrokeMask(c, {at(-4, -210), at(-4, 206)}, 2), WithAlpha(Rgb(160, 140, 110), 0.6));  // fold
  for (int column = 0; column < 7; ++column) {
    // Columns run from right to left, from x = 130 to -122.
    double x = 130 - column * 42;
    double y = -180;
    // The comparison with 6 multiplies as 0 or 1: the other columns stop at 150, while the last
    // one may stop anywhere down to 30, its limit drawn anew for each stroke. A stroke starts
    // above 150 and is at most 26 long, so it stays on the paper.
    while (y < 150 - random.Range(0, 120) * (column == 6)) {
      double len = random.Range(10, 26);
      c.Paint(StrokeMask(c, {at(x + random.Range(-6, 6), y), at(x + random.Range(-6, 6), y + len)}, random.Range(3, 6)), WithAlpha(Rgb(30, 24, 28), 0.85));
      y += len + random.Range(6, 14);
    }
  }
  // Painted after the writing because it covers the lower end of the last column.
  c.Paint(EllipseMask(c, at(-120, 150), 34, 34), Rgb(180, 40, 36));
  c.Paint(RectMask(c, at(-120, 150).x - 16, at(-120, 150).y - 16, at(-120, 150).x + 16, at(-120, 150).y + 16), WithAlpha(Rgb(230, 200, 190), 0.5));
}

void Lantern(Canvas& c) {
  // The lantern's own glow stays well inside the picture, so the square's
  // edges never show.
  PaperLantern(c, {S / 2, S * 0.54}, 300, Rgb(255, 150, 70), 0.0, true);
  c.AddGlow({S / 2, S * 0.54}, 70, Rgb(255, 190, 110), 0.5);
}

// One row makes one item: the name becomes part of the asset key and the template name, and paint
// draws on a clear canvas of kSize.
struct ItemRecipe {
  const char* name;
  void (*paint)(Canvas&);
};
const ItemRecipe kItems[] = {
    {"FurubitaZyuuen", OldCoin},
    {"Katana", Sword},
    {"KiriyaZyou", Letter},
    {"Oborobi", Lantern},
};

}  // namespace

void AddItemJobs(std::vector<Job>& jobs) {
  // The halo is its own job because the item templates refer to it only by key; the picture need
  // not exist when they are written.
  jobs.push_back({"Items/Halo", [](const OutputFolders& out) {
                    Canvas canvas(kSize, kSize);
                    Halo(canvas);
                    SavePng(canvas, out, "Items/Halo", Transparency::Alpha);
                  }});
  for (const ItemRecipe& item : kItems) {
    std::string key = std::string("Items/") + item.name;
    auto paint = item.paint;
    // The job runs after this loop has moved on, so it holds copies of key, paint and name;
    // references to the loop's locals would dangle.
    jobs.push_back({key, [key, paint, name = std::string(item.name)](const OutputFolders& out) {
                      Canvas canvas(kSize, kSize);
                      paint(canvas);
                      SavePng(canvas, out, key, Transparency::Alpha);
                      // The display template: the picture with its halo,
                      // centred 260 px above the middle of the screen.
                      TemplateNode root{"Item" + name};
                      root.y = 260;
                      TemplateNode halo{"Halo", "Items/Halo"};
                      // At 720 against 512, the halo shows 104 pixels beyond the picture on each
                      // side when the two share a centre.
                      halo.width = halo.height = 720;
                      halo.opacity = 0.8;
                      TemplateNode picture{"Picture", key};
                      picture.width = picture.height = 512;
                      root.children = {halo, picture};
                      SaveTemplate(root, out, key);
                    }});
  }
}

}  // namespace assetgen
