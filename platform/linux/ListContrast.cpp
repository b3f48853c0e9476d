/*
 * Converts between packed colours and channels from 0 to 1, and finds text colours that read on a
 * given background. Contrast and IsLight both rest on Luminance: IsLight decides between black and
 * white, and Contrast tells ReadableOn when it has moved a colour far enough. No state is kept
 * between calls.
 */
#include "platform/linux/ListContrast.h"

#include <algorithm>
#include <cmath>

namespace {
// Above this luminance a background is light: black contrasts with it at least as much as
// white does.
constexpr double kLightLuminance = 0.179;

// Contrast with black is (L + 0.05) / 0.05 and with white 1.05 / (L + 0.05); they meet at L =
// sqrt(0.0525) - 0.05, about 0.179.
bool IsLight(const ListColour& colour) { return Luminance(colour) > kLightLuminance; }
} // namespace

ListColour ColourOf(COLORREF cr) {
    return {(cr & 0xFF) / 255.0, ((cr >> 8) & 0xFF) / 255.0, ((cr >> 16) & 0xFF) / 255.0};
}

COLORREF ColorRefOf(const ListColour& colour) {
    const auto channel = [](double v) {
        return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return RGB(channel(colour.red), channel(colour.green), channel(colour.blue));
}

double Luminance(const ListColour& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

double Contrast(const ListColour& a, const ListColour& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF TextColourOn(COLORREF background) {
    return IsLight(ColourOf(background)) ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

ListColour ReadableOn(const ListColour& colour, const ListColour& background) {
    const double toward = IsLight(background) ? 0.0 : 1.0;
    ListColour mixed = colour;
    // Each mix starts from the original colour, 5% further every step, and a colour that already
    // reads is returned unchanged. Step 20 is black or white itself.
    for (int step = 1; step <= 20 && Contrast(mixed, background) < kHintContrast; ++step) {
        const double t = step / 20.0;
        mixed.red = colour.red + (toward - colour.red) * t;
        mixed.green = colour.green + (toward - colour.green) * t;
        mixed.blue = colour.blue + (toward - colour.blue) * t;
    }
    return mixed;
}
