#include "wall/CWallLock.h"

namespace era::wall {

void CWallLock::lock()
{
    std::unique_lock guard(m_mutex);
    const std::uint64_t ticket = m_nNextTicket++;
    m_cv.wait(guard, [&] { return m_nServing == ticket; });
}

void CWallLock::unlock()
{
    {
        std::lock_guard guard(m_mutex);
        ++m_nServing;
    }
    m_cv.notify_all();
}

bool CWallLock::try_lock()
{
    std::lock_guard guard(m_mutex);
    if (m_nServing != m_nNextTicket)
        return false;
    ++m_nNextTicket;
    return true;
}

CWallLock& WallLock()
{
    // Leaked on purpose: a thread may still take it while statics are
    // destroyed at exit.
    static CWallLock* lock = new CWallLock();
    return *lock;
}

}  // namespace era::wall
