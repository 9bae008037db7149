// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace corvane::render
{
namespace
{
// Redraws one line on stderr whenever the whole percentage changes, and blanks it on destruction.
// lastPercent links the two: it starts at -1, so 0% is still drawn, and a bar that was never drawn
// is not erased.
constexpr int barWidth = 40;
} // namespace

bool isTerminal(int fileDescriptor)
{
#if defined(_WIN32)
    return _isatty(fileDescriptor) != 0;
#else
    return isatty(fileDescriptor) != 0;
#endif
}

ProgressBar::ProgressBar(bool wanted) : enabled(wanted && isTerminal(2)) {}

ProgressBar::~ProgressBar()
{
    // The full line takes 57 columns (11 before the bar, 40 for it, 6 after), so 60 spaces cover
    // it.
    if (enabled && lastPercent >= 0)
        std::fprintf(stderr, "\r%*s\r", barWidth + 20, "");
}

void ProgressBar::update(double fraction)
{
    if (!enabled)
        return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    // Integer division rounds down: 57% gives 2280 / 100 = 22 marks and 18 dots.
    const int filled = percent * barWidth / 100;
    std::fprintf(stderr, "\rrendering [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(barWidth - filled), '.').c_str(), percent);
    std::fflush(stderr);
}
} // namespace corvane::render
