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
    Update(done, size, size >= 0 && done >= size);
}

void ProgressBar::Update(std::int64_t done, std::int64_t size, bool end)
{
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

namespace acip::cli {

RunProgress::RunProgress(std::vector<std::string> names, std::vector<std::int64_t> sizes,
                         std::function<void(const std::string&)> draw,
                         std::function<ProgressBar::Clock::time_point()> now)
    : names_(std::move(names)),
      sizes_(std::move(sizes)),
      done_(sizes_.size(), 0),
      bar_(names_.size() == 1 ? names_[0] : "", std::move(draw), std::move(now))
{
}

void RunProgress::Update(std::size_t file, std::int64_t done, std::int64_t size)
{
    const std::lock_guard<std::mutex> lock(lock_);
    done_[file] = done;
    sizes_[file] = size;
    Draw();
}

void RunProgress::Done(std::size_t file)
{
    const std::lock_guard<std::mutex> lock(lock_);
    // A file that failed counts as read, so that the share reaches its end with the run.
    if (sizes_[file] >= 0) done_[file] = sizes_[file];
    ++finished_;
    Draw();
}

void RunProgress::Draw()
{
    std::int64_t done = 0, size = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        done += done_[i];
        size = size < 0 || sizes_[i] < 0 ? -1 : size + sizes_[i];
    }
    if (names_.size() == 1) {
        bar_.Update(done, size);
        return;
    }
    bar_.Rename(std::to_string(finished_) + " of " + std::to_string(names_.size()) + " files");
    // The run ends with its last file, whatever the sizes said before.
    bar_.Update(done, size, finished_ == names_.size());
}

void StatusLine::Show(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(lock_);
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    std::fflush(out_);
    shown_ = true;
}

void StatusLine::Print(const std::string& message)
{
    const std::lock_guard<std::mutex> lock(lock_);
    if (shown_) std::fputs("\r\x1b[K", out_);
    shown_ = false;
    std::fprintf(out_, "%s\n", message.c_str());
    std::fflush(out_);
}

void StatusLine::Print(std::initializer_list<const char*> parts)
{
    const std::lock_guard<std::mutex> lock(lock_);
    if (shown_) std::fputs("\r\x1b[K", out_);
    shown_ = false;
    for (const char* part : parts) std::fputs(part, out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void StatusLine::End()
{
    const std::lock_guard<std::mutex> lock(lock_);
    if (shown_) std::fputc('\n', out_);
    shown_ = false;
}

}  // namespace acip::cli
