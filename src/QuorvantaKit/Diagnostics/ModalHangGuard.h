#pragma once

#include <functional>
#include <mutex>

// Pauses hang tracking while modal dialogs that block the main thread are
// open: the outermost of nested dialogs pauses and resumes once.
class ModalHangGuard {
public:
    ModalHangGuard(std::function<void()> pause, std::function<void()> resume)
        : m_pause(std::move(pause)), m_resume(std::move(resume))
    {
    }

    void willShowModal();
    // An unbalanced call at depth 0 is ignored.
    void didShowModal();
    int depth() const;

private:
    std::function<void()> m_pause;
    std::function<void()> m_resume;
    int m_depth = 0;
    mutable std::mutex m_lock;
};
