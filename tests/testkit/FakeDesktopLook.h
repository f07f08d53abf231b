/*
 * Lets a test play the desktop through a shared Line: the source reads its value and puts its
 * handler there, and the test calls set(). Since both hold the Line by shared_ptr, the test can
 * keep steering after handing the source over.
 */
#pragma once

// Stand-ins for the desktop's colour scheme and reduced-motion setting: a
// test changes them by hand and the theme follows.

#include "Platform/ColorSchemeSource.h"
#include "Platform/ReducedMotionSource.h"

#include <memory>

namespace QuorvantaTest {

class FakeColorSchemeSource final : public ColorSchemeSource {
public:
    struct Line {
        Scheme scheme = Scheme::light;
        Handler handler;
        void set(Scheme value)
        {
            // Stored before the handler runs, so current() called from inside it gives the new
            // value. Until start() there is no handler and only the value changes.
            scheme = value;
            if (handler)
                handler(value);
        }
    };

    explicit FakeColorSchemeSource(std::shared_ptr<Line> line) : m_line(std::move(line)) {}
    Scheme current() const override { return m_line->scheme; }
    void start(Handler handler) override { m_line->handler = std::move(handler); }

private:
    std::shared_ptr<Line> m_line;
};

class FakeReducedMotionSource final : public ReducedMotionSource {
public:
    struct Line {
        bool reduce = false;
        Handler handler;
        void set(bool value)
        {
            reduce = value;
            if (handler)
                handler(value);
        }
    };

    explicit FakeReducedMotionSource(std::shared_ptr<Line> line) : m_line(std::move(line)) {}
    bool reduceMotion() const override { return m_line->reduce; }
    void start(Handler handler) override { m_line->handler = std::move(handler); }

private:
    std::shared_ptr<Line> m_line;
};

} // namespace QuorvantaTest
