/*
 * Counts open modal dialogs and calls back when the count leaves or returns to zero: through
 * depths 1, 2, 1, 0 it pauses at the first 1 and resumes at 0.
 */
#include "Diagnostics/ModalHangGuard.h"

#include "Support/Log.h"

void ModalHangGuard::willShowModal()
{
    int depth;
    {
        std::lock_guard guard(m_lock);
        // Copied out so that the callback runs without the lock held.
        depth = ++m_depth;
    }
    if (depth == 1) {
        Log::shared().write(Log::Level::debug, Log::Category::app, QStringLiteral("hang_tracking.paused"));
        if (m_pause)
            m_pause();
    }
}

void ModalHangGuard::didShowModal()
{
    int depth;
    {
        std::lock_guard guard(m_lock);
        if (m_depth == 0)
            return;
        depth = --m_depth;
    }
    if (depth == 0) {
        Log::shared().write(Log::Level::debug, Log::Category::app, QStringLiteral("hang_tracking.resumed"));
        if (m_resume)
            m_resume();
    }
}

int ModalHangGuard::depth() const
{
    std::lock_guard guard(m_lock);
    return m_depth;
}
