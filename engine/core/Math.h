/*
 * Provides plain value types whose arithmetic works component by component, and linear
 * interpolation on top of it. LerpValue needs only +, - and scaling by a float, so one template
 * serves the vectors and Color alike.
 */
#pragma once
// Small value types shared by every layer: vectors and colours.

#include <cmath>
#include <cstdint>

namespace engine {

struct Vector2 {
    float X = 0;
    float Y = 0;
    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.X + b.X, a.Y + b.Y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.X - b.X, a.Y - b.Y}; }
    friend Vector2 operator*(Vector2 a, float s) { return {a.X * s, a.Y * s}; }
    // Compares floats exactly, so values that differ by rounding are unequal.
    friend bool operator==(Vector2, Vector2) = default;
};

struct Vector3 {
    float X = 0;
    float Y = 0;
    float Z = 0;
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }
    friend bool operator==(Vector3, Vector3) = default;
};

// Linear RGBA in 0..1, as the tweens and tints use it.
struct Color {
    // The default is opaque white, which leaves a colour unchanged when multiplied with it.
    float R = 1;
    float G = 1;
    float B = 1;
    float A = 1;
    friend Color operator+(Color a, Color b) { return {a.R + b.R, a.G + b.G, a.B + b.B, a.A + b.A}; }
    // Nothing is clamped: differences may be negative, as LerpValue needs when a channel falls.
    friend Color operator-(Color a, Color b) { return {a.R - b.R, a.G - b.G, a.B - b.B, a.A - b.A}; }
    friend Color operator*(Color a, float s) { return {a.R * s, a.G * s, a.B * s, a.A * s}; }
    friend Color operator*(Color a, Color b) { return {a.R * b.R, a.G * b.G, a.B * b.B, a.A * b.A}; }
    friend bool operator==(Color, Color) = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // From 0xRRGGBBAA.
    static constexpr Color FromRgba(std::uint32_t rgba)
    {
        // For example, 0xFF800040 gives R 1, G 128/255 (about 0.502), B 0 and A 64/255 (about
        // 0.251).
        return {((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f,
                (rgba & 0xFF) / 255.0f};
    }
};

// t is not clamped: Lerp(2, 6, 0.25) is 3, and t = 1.5 overshoots to 8.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
template <class T>
T LerpValue(const T& a, const T& b, float t)
{
    return a + (b - a) * t;
}
inline float LerpValue(float a, float b, float t) { return Lerp(a, b, t); }

}  // namespace engine
