// The interface's frames: nine-slice pictures for buttons (a plain and a
// main-action colour, each normal, pressed, focused and disabled), panels,
// the text window and the name plate, in the game's palette (night blue
// panels with a mist-grey edge, lantern orange for the main action and the
// name plate). Drawn at canvas scale (one picture pixel is one pixel of the
// 1080 x 1920 canvas), so the engine draws the borders one to one there and
// decodes them down for a smaller screen. The border each picture keeps
// whole (its outline, corners and marks) is named where the game puts the
// pictures in its skin, src/program/InterfaceSkin.cpp: keep the two alike.
#include <cmath>
#include <string>

#include "Jobs.h"

namespace assetgen {
namespace {

// Signed distance from a point to a rounded rectangle (negative inside).
double RoundedBox(double x, double y, double x0, double y0, double x1, double y1, double radius) {
  double cx = std::clamp(x, x0 + radius, x1 - radius);
  double cy = std::clamp(y, y0 + radius, y1 - radius);
  double dx = x - cx, dy = y - cy;
  return std::sqrt(dx * dx + dy * dy) - radius;
}

struct Look {
  Color top, bottom;    // body, a vertical gradient
  Color edge;           // the line along the inside of the outline
  Color highlight;      // a soft line under the top edge (alpha 0: none)
  Color glow;           // a ring outside the body (alpha 0: none)
  Color inner;          // a hairline further in (alpha 0: none)
  double inset = 8;     // the body's distance from the picture's edge
  double radius = 22;
  bool corners = false;  // small lantern marks in the inner corners
};

void PaintFrame(Canvas& c, const Look& look) {
  const double w = c.Width(), h = c.Height();
  const double x0 = look.inset, y0 = look.inset, x1 = w - look.inset, y1 = h - look.inset;
  for (int py = 0; py < c.Height(); ++py) {
    for (int px = 0; px < c.Width(); ++px) {
      double x = px + 0.5, y = py + 0.5;
      double d = RoundedBox(x, y, x0, y0, x1, y1, look.radius);
      if (look.glow.a > 0 && d > -1) {
        // The ring: brightest just outside the outline, gone at the inset.
        double t = Clamp01(1.0 - std::max(0.0, d - 1.0) / std::max(1.0, look.inset - 1.0));
        c.Blend(px, py, look.glow, look.glow.a * t * t * Clamp01(d + 1));
      }
      double coverage = Clamp01(0.5 - d);
      if (coverage <= 0) continue;
      double v = Clamp01((y - y0) / std::max(1.0, y1 - y0));
      Color body = Mix(look.top, look.bottom, v);
      c.Blend(px, py, body, coverage);
      // The edge line, 2 px inside the outline.
      double edge = Clamp01(1.0 - std::fabs(d + 2.0) / 1.5);
      if (edge > 0) c.Blend(px, py, look.edge, edge * look.edge.a * coverage);
      if (look.highlight.a > 0) {
        double below = y - y0;
        double glint = Clamp01(1.0 - std::fabs(below - 6.0) / 3.0) * Clamp01(-d / 8.0);
        if (glint > 0) c.Blend(px, py, look.highlight, glint * look.highlight.a);
      }
      if (look.inner.a > 0) {
        double hair = Clamp01(1.0 - std::fabs(d + 12.0) / 0.8);
        if (hair > 0) c.Blend(px, py, look.inner, hair * look.inner.a);
      }
    }
  }
  if (look.corners) {
    // An L of lantern light in each inner corner, inside the border.
    Color mark = Rgb(236, 150, 70, 0.9);
    double in = look.inset + 16, len = 18, thick = 3;
    for (int corner = 0; corner < 4; ++corner) {
      bool right = corner & 1, bottom = corner & 2;
      double ax = right ? w - in : in, ay = bottom ? h - in : in;
      double sx = right ? -1 : 1, sy = bottom ? -1 : 1;
      c.Paint(RectMask(c, std::min(ax, ax + sx * len), std::min(ay, ay + sy * thick), std::max(ax, ax + sx * len),
                       std::max(ay, ay + sy * thick)),
              mark);
      c.Paint(RectMask(c, std::min(ax, ax + sx * thick), std::min(ay, ay + sy * len), std::max(ax, ax + sx * thick),
                       std::max(ay, ay + sy * len)),
              mark);
    }
  }
}

// The palette (docs: night blue, mist grey, lantern orange).
const Color NightTop = Rgb(26, 33, 60), NightBottom = Rgb(12, 15, 32);
const Color MistTop = Rgb(58, 68, 100), MistBottom = Rgb(36, 43, 68);
const Color MistEdge = Rgb(150, 162, 192, 0.95);
const Color LanternTop = Rgb(238, 132, 56), LanternBottom = Rgb(196, 92, 36);
const Color LanternEdge = Rgb(255, 206, 140, 0.95);
const Color LanternGlow = Rgb(255, 178, 72, 1.0);
const Color None = {0, 0, 0, 0};

Look Button(bool accent, const std::string& state) {
  Look look;
  look.top = accent ? LanternTop : MistTop;
  look.bottom = accent ? LanternBottom : MistBottom;
  look.edge = accent ? LanternEdge : MistEdge;
  look.highlight = Rgb(255, 255, 255, accent ? 0.35 : 0.18);
  look.glow = None;
  look.inner = None;
  if (state == "Pressed") {
    // Pushed in: darker, lit from below, no glint.
    look.top = Scale(look.bottom, 0.78);
    look.bottom = Scale(accent ? LanternTop : MistTop, 0.92);
    look.highlight = None;
  } else if (state == "Focused") {
    look.glow = accent ? Rgb(255, 240, 214, 1.0) : LanternGlow;
    look.edge = accent ? Rgb(255, 240, 214, 1.0) : Rgb(255, 190, 110, 1.0);
  } else if (state == "Disabled") {
    // Greyed, not hidden.
    look.top = Rgb(54, 56, 64);
    look.bottom = Rgb(40, 42, 48);
    look.edge = Rgb(96, 98, 108, 0.9);
    look.highlight = None;
  }
  return look;
}

struct FrameJob {
  std::string key;
  int size;
  Look look;
};

std::vector<FrameJob> FrameJobs() {
  std::vector<FrameJob> jobs;
  for (bool accent : {false, true}) {
    for (const char* state : {"Normal", "Pressed", "Focused", "Disabled"}) {
      jobs.push_back({std::string("Ui/Frames/") + (accent ? "MainButton" : "Button") + state, 96, Button(accent, state)});
    }
  }
  Look panel;
  panel.top = NightTop;
  panel.bottom = NightBottom;
  panel.edge = MistEdge;
  panel.highlight = Rgb(190, 200, 230, 0.10);
  panel.inner = Rgb(220, 120, 52, 0.55);
  panel.inset = 4;
  panel.radius = 26;
  panel.corners = true;
  jobs.push_back({"Ui/Frames/Panel", 144, panel});
  Look window;
  window.top = Rgb(10, 14, 32);
  window.bottom = Rgb(4, 6, 16);
  window.edge = Rgb(150, 162, 192, 0.55);
  window.highlight = Rgb(190, 200, 230, 0.12);
  window.inset = 2;
  window.radius = 18;
  jobs.push_back({"Ui/Frames/TextWindow", 96, window});
  Look plate;
  plate.top = LanternTop;
  plate.bottom = LanternBottom;
  plate.edge = LanternEdge;
  plate.highlight = Rgb(255, 255, 255, 0.3);
  plate.inset = 2;
  plate.radius = 18;
  jobs.push_back({"Ui/Frames/NamePlate", 96, plate});
  return jobs;
}

}  // namespace

void AddInterfaceJobs(std::vector<Job>& jobs) {
  for (FrameJob& frame : FrameJobs()) {
    jobs.push_back({frame.key, [frame](const OutputFolders& out) {
                      Canvas canvas(frame.size, frame.size);
                      PaintFrame(canvas, frame.look);
                      SavePng(canvas, out, frame.key, Transparency::Alpha);
                    }});
  }
}

}  // namespace assetgen
