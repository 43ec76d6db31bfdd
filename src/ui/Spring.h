#pragma once

#include <cmath>
#include <numbers>

// The step response of a spring let go at rest: how far along it is `seconds` after a change, for a response
// (its undamped period, in seconds) and a damping fraction in (0, 1]; it settles at 1. The views' springs are
// eased transitions along this curve, cut off once they have settled.
[[nodiscard]] inline double springStep(double seconds, double response, double damping)
{
    const double omega = 2 * std::numbers::pi / response;
    const double decay = std::exp(-damping * omega * seconds);
    if (damping >= 1) {
        return 1 - decay * (1 + omega * seconds);
    }
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - decay * (std::cos(damped * seconds) + damping * omega / damped * std::sin(damped * seconds));
}

// The spring as an easing curve: its settling time, in milliseconds, squeezed into the curve's 0 to 1. An
// easing curve takes a plain function, so each spring of the views is one instance of this.
template <double response, double damping, long long settleMillis>
[[nodiscard]] double springEasing(double x)
{
    return x >= 1 ? 1 : springStep(x * double(settleMillis) / 1000.0, response, damping);
}
