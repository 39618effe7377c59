#include "app/acip2rtf/Progress.h"

#include <cstdio>

namespace acip::cli {

namespace {

constexpr int kBarWidth = 20;

// The unit that shows a number of bytes: B, kB, MB or GB, with what it counts.
struct Unit {
    double bytes;
    const char* name;
};

Unit UnitOf(double bytes)
{
    if (bytes >= 1e9) return {1e9, " GB"};
    if (bytes >= 1e6) return {1e6, " MB"};
    if (bytes >= 1e3) return {1e3, " kB"};
    return {1, " B"};
}

// bytes in unit, with one decimal (whole bytes without), and the unit's name when named.
std::string Shown(double bytes, Unit unit, bool named = true)
{
    char text[32];
    std::snprintf(text, sizeof text, unit.bytes == 1 ? "%.0f%s" : "%.1f%s", bytes / unit.bytes,
                  named ? unit.name : "");
    return text;
}

}  // namespace

ProgressBar::ProgressBar(std::string name, std::function<void(const std::string&)> draw,
                         std::function<Clock::time_point()> now)
    : name_(std::move(name)), draw_(std::move(draw)), now_(std::move(now)), start_(now_())
{
}

void ProgressBar::Update(std::int64_t done, std::int64_t size)
{
    const bool end = size >= 0 && done >= size;
    const Clock::time_point now = now_();
    if (end ? endDrawn_ : anyDrawn_ && now - drawn_ < kInterval) return;
    draw_(Line(name_, done, size, std::chrono::duration<double>(now - start_).count()));
    drawn_ = now;
    anyDrawn_ = true;
    endDrawn_ = end;
}

std::string ProgressBar::Line(const std::string& name, std::int64_t done, std::int64_t size,
                              double seconds)
{
    std::string line = name;
    if (size >= 0) {
        const double share =
            size > done ? static_cast<double>(done) / static_cast<double>(size) : 1;
        const int filled = static_cast<int>(share * kBarWidth);
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
        const Unit unit = UnitOf(static_cast<double>(size));
        line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
                percent + "  " + Shown(static_cast<double>(done), unit, false) + " of " +
                Shown(static_cast<double>(size), unit);
    } else {
        line += "  " + Shown(static_cast<double>(done), UnitOf(static_cast<double>(done)));
    }
    if (seconds > 0) {
        const double rate = static_cast<double>(done) / seconds;
        line += "  " + Shown(rate, UnitOf(rate)) + "/s";
    }
    return line;
}

}  // namespace acip::cli
