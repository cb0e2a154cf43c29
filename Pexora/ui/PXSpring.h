#pragma once

// A damped spring, parameterised like the platform's: `response` is the period of the undamped
// oscillation in seconds, `dampingFraction` the damping ratio (1 = critically damped). The press
// animation of every button is one such spring (0.18 s, 0.85). Retargeting keeps the current
// value and velocity, so a quick press and release never jumps.
class PXSpring
{
public:
    static constexpr double pressResponse = 0.18;
    static constexpr double pressDampingFraction = 0.85;

    struct Sample {
        double value = 0;
        double velocity = 0;
    };

    explicit PXSpring(double response = pressResponse, double dampingFraction = pressDampingFraction,
                      double value = 0);

    // The motion from `from` (moving at `velocity`) toward `to`, `elapsed` seconds later.
    static Sample evaluate(double response, double dampingFraction, double from, double velocity, double to,
                           double elapsed);

    Sample sample(double now) const;
    double value(double now) const { return sample(now).value; }
    double target() const { return m_target; }
    // Heads for `target` from wherever the spring is at `now`.
    void setTarget(double target, double now);
    // Sets the value at rest, without motion.
    void jumpTo(double value);
    // Close enough to the target, and slow enough, to stop animating.
    bool isSettled(double now) const;

private:
    double m_response;
    double m_damping;
    double m_from;
    double m_velocity = 0;
    double m_target;
    double m_start = 0;
};
