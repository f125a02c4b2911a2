#pragma once
// A 2D affine map, the transform every interface object inherits.
//
//   x' = A·x + C·y + Tx
//   y' = B·x + D·y + Ty
//
// Points are canvas pixels, y down. `a * b` applies b first, then a, so an
// object's map to the canvas is parent * local. Rotation follows the scene's
// convention: a positive angle (degrees) turns counter-clockwise on screen.

#include <cmath>

#include "engine/core/Math.h"

namespace engine {

struct Affine2D {
    float A = 1;
    float B = 0;
    float C = 0;
    float D = 1;
    float Tx = 0;
    float Ty = 0;

    static constexpr Affine2D Identity() { return {}; }
    static constexpr Affine2D Translation(Vector2 offset) { return {1, 0, 0, 1, offset.X, offset.Y}; }
    static constexpr Affine2D Scaling(Vector2 scale) { return {scale.X, 0, 0, scale.Y, 0, 0}; }
    // Counter-clockwise on screen (the y axis points down).
    static Affine2D Rotation(float degrees)
    {
        float radians = degrees * 3.14159265358979f / 180.0f;
        float c = std::cos(radians);
        float s = std::sin(radians);
        return {c, -s, s, c, 0, 0};
    }

    Vector2 Apply(Vector2 p) const { return {A * p.X + C * p.Y + Tx, B * p.X + D * p.Y + Ty}; }
    // The map of a direction (no translation).
    Vector2 ApplyVector(Vector2 v) const { return {A * v.X + C * v.Y, B * v.X + D * v.Y}; }

    float Determinant() const { return A * D - B * C; }
    bool IsInvertible() const { return std::fabs(Determinant()) > 1e-12f; }
    // The inverse map; the identity when there is none (a scale of zero).
    Affine2D Inverse() const
    {
        float det = Determinant();
        if (std::fabs(det) <= 1e-12f) {
            return {};
        }
        float inv = 1 / det;
        Affine2D r{D * inv, -B * inv, -C * inv, A * inv, 0, 0};
        r.Tx = -(r.A * Tx + r.C * Ty);
        r.Ty = -(r.B * Tx + r.D * Ty);
        return r;
    }
    // No rotation or shear and no mirroring: rectangles stay upright rectangles.
    bool IsAxisAligned() const { return B == 0 && C == 0 && A > 0 && D > 0; }
    // The average linear magnification (the square root of the area ratio).
    float UniformScale() const { return std::sqrt(std::fabs(Determinant())); }

    friend Affine2D operator*(const Affine2D& m, const Affine2D& n)
    {
        return {m.A * n.A + m.C * n.B, m.B * n.A + m.D * n.B, m.A * n.C + m.C * n.D,
                m.B * n.C + m.D * n.D, m.A * n.Tx + m.C * n.Ty + m.Tx, m.B * n.Tx + m.D * n.Ty + m.Ty};
    }
    friend bool operator==(const Affine2D&, const Affine2D&) = default;
};

}  // namespace engine
