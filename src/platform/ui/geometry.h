#pragma once
// Plain geometry of the view model, in points. The origin is the top-left
// corner and y grows downwards, as on the screen.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    Rect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    // Shrinks by dx on the left and right, dy on the top and bottom
    // (negative values grow).
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    Rect inset(const EdgeInsets& in) const {
        return {x + in.left, y + in.top, width - in.left - in.right, height - in.top - in.bottom};
    }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    // The common part; an empty rect at the origin when they do not meet.
    Rect intersection(const Rect& o) const {
        double l = std::max(x, o.x), t = std::max(y, o.y);
        double r = std::min(maxX(), o.maxX()), b = std::min(maxY(), o.maxY());
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
    bool operator==(const Rect&) const = default;
};

// Red, green, blue and alpha from 0 to 1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color white(double a = 1) { return {1, 1, 1, a}; }
    static Color black(double a = 1) { return {0, 0, 0, a}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray(double level, double a = 1) { return {level, level, level, a}; }

    // "#RRGGBB" or "#RRGGBBAA" (the "#" is optional); absent for anything else.
    static std::optional<Color> fromHex(const std::string& text) {
        std::string s = text;
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        if (s.size() != 6 && s.size() != 8) return std::nullopt;
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        double ch[4] = {0, 0, 0, 1};
        for (std::size_t i = 0; i < s.size() / 2; ++i) {
            int hi = nibble(s[2 * i]), lo = nibble(s[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            ch[i] = (hi * 16 + lo) / 255.0;
        }
        return Color{ch[0], ch[1], ch[2], ch[3]};
    }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    bool operator==(const Color&) const = default;
};

// Linear interpolation used by animations: t = 0 gives a, t = 1 gives b.
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
inline Point lerp(Point a, Point b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
inline Rect lerp(const Rect& a, const Rect& b, double t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
}

}  // namespace platform::ui
