/*
 * Implements the spring in closed form: evaluate gives position and velocity at any elapsed time,
 * so a spring stores only its start value, start velocity, target and start time instead of
 * stepping a simulation. Every now passed in must come from the same clock.
 */
#include "Pexora/ui/PXSpring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

PXSpring::PXSpring(double response, double dampingFraction, double value)
    : m_response(std::max(response, 1e-3)), m_damping(std::max(dampingFraction, 0.0)), m_from(value), m_target(value)
{
}

PXSpring::Sample PXSpring::evaluate(double response, double dampingFraction, double from, double velocity, double to,
                                    double elapsed)
{
    const double t = std::max(0.0, elapsed);
    // The angular frequency comes from the period: a response of 0.18 s gives about 34.9 rad/s.
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double zeta = std::max(dampingFraction, 0.0);
    const double a = from - to;
    // Underdamped case: a decaying sinusoid at the damped frequency wd, with b chosen so the
    // derivative at t = 0 equals velocity; v is the derivative of x.
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (velocity + zeta * w0 * a) / wd;
        const double decay = std::exp(-zeta * w0 * t);
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        const double x = decay * (a * c + b * s);
        const double v = decay * (-zeta * w0 * (a * c + b * s) + (-a * wd * s + b * wd * c));
        return {to + x, v};
    }
    // Critically (or over-) damped: treated as critical, which is what a ratio of 1 asks for.
    const double b = velocity + w0 * a;
    const double decay = std::exp(-w0 * t);
    const double x = (a + b * t) * decay;
    const double v = (b - w0 * (a + b * t)) * decay;
    return {to + x, v};
}

PXSpring::Sample PXSpring::sample(double now) const
{
    return evaluate(m_response, m_damping, m_from, m_velocity, m_target, now - m_start);
}

void PXSpring::setTarget(double target, double now)
{
    // Retargeting restarts the clock from the present value and velocity, so a press released
    // mid-motion continues smoothly.
    const Sample current = sample(now);
    m_from = current.value;
    m_velocity = current.velocity;
    m_target = target;
    m_start = now;
}

void PXSpring::jumpTo(double value)
{
    // m_start is left as it was, and this is harmless: with from equal to target and no velocity,
    // evaluate returns the value at any elapsed time.
    m_from = m_target = value;
    m_velocity = 0;
}

bool PXSpring::isSettled(double now) const
{
    const Sample s = sample(now);
    // The spring counts as settled only when it is within 0.001 of the target and moving slower
    // than 0.01 per second.
    return std::abs(s.value - m_target) < 1e-3 && std::abs(s.velocity) < 1e-2;
}
